# The two commands of the README: `make run` and `make test`.
BUILD ?= build
# One job a core, but no more than one a GiB of available memory: a
# compiler of this code takes several hundred MB.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/^MemAvailable/ { print int($$2 / 1048576) }' /proc/meminfo); \
  [ "$$m" -lt "$$n" ] && n=$$m; [ "$$n" -lt 1 ] && n=1; echo $$n)
CMAKE_FLAGS ?=
WEB_BUILD ?= build-web
# emscripten's script optimiser needs Debian's acorn module, which a node
# not from Debian does not look for.
WEB_ENV = NODE_PATH=/usr/share/nodejs

PREFIX ?= /usr/local
# The build's own make runs below this one: without this, every step of it
# is framed by "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test test-sanitize fuzz run bench bench-web install package clean web web-serve \
  fresh-machine-check
# Each step waits for the one before (packages, then configuring, then
# building); the build itself runs JOBS jobs.
.NOTPARALLEL:

all: build

# The Debian packages a target needs (scripts/deps.sh): building and playing
# need only scripts/packages.txt; the tests, the page and its browser test
# add their own sets, and only the browser's set asks the npm registry.
DEPS_SETS = test
run: DEPS_SETS =
web web-serve: DEPS_SETS = web
test: DEPS_SETS = test web browser
bench-web: DEPS_SETS = web browser
deps:
	@scripts/deps.sh $(DEPS_SETS)

configure: deps
	@cmake -S . -B $(BUILD) -DKV_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The page too, for its browser test; a configure that found no GoogleTest
# has no tests, which fails here rather than passing.
test: build
	@$(MAKE) --no-print-directory web
	@cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The same tests built with the address and undefined-behaviour sanitizers.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -DKV_SANITIZE=address,undefined > /dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang), each run for a few seconds from its seeds.
fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKV_SANITIZE=fuzzer-no-link,address,undefined > /dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_gif_read fuzz_aim_unpack fuzz_volume_mount fuzz_driver_file
	@cd $(BUILD)-fuzz && ctest --output-on-failure -R '^fuzz_' -j $(JOBS)

# The page (WebAssembly, emscripten) in $(WEB_BUILD)/page: kvdemo.wasm from
# $(WEB_BUILD), kvdemo-fallback.wasm from $(WEB_BUILD)/fallback (its own
# exceptions); the text font, kvdemo.vol and the timelines come from the
# native build.
WEB_CONFIGURE = $(WEB_ENV) emcmake cmake -S . -DCMAKE_BUILD_TYPE=Release -DKV_NATIVE_BUILD=$(abspath $(BUILD)) \
  -DKV_PAGE_DIR=$(abspath $(WEB_BUILD))/page
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kvdemo kvdemo_vol kv_pc
	@$(WEB_CONFIGURE) -B $(WEB_BUILD) -DKV_PAGE_BUILD=suspending > /dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@$(WEB_CONFIGURE) -B $(WEB_BUILD)/fallback -DKV_PAGE_BUILD=fallback > /dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD)/fallback -j $(JOBS)

web-serve: web
	@scripts/web-serve.sh $(WEB_BUILD)/page

# The page's figures: frames a second in real time, turbo against the native
# kvdemo. The browser's set asked for here: make web, run first, takes its own.
bench-web: web
	@scripts/deps.sh web browser
	@node bench/web/page_speed.mjs $(abspath $(BUILD)) $(abspath $(WEB_BUILD))/page

# Only what playing needs: kvdemo and kvdemo.vol (make test builds the rest).
# ARGS are kvdemo's options: make run ARGS="--start-at lens".
ARGS ?=
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kvdemo kvdemo_vol
	@cd $(BUILD) && ./kvdemo $(ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Installs into PREFIX (DESTDIR=... stages it), through the build's install rules.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages of the same files: $(BUILD)/kvdemo_VERSION_ARCH.deb
# (the player) and kvdemo-tools_VERSION_ARCH.deb (kvvol, kvbuild). Their
# Maintainer field has no default: MAINTAINER="Name <address>".
MAINTAINER ?=
package: build
	@cd $(BUILD) && cpack -G DEB $(if $(MAINTAINER),-D CPACK_PACKAGE_CONTACT="$(MAINTAINER)")

# The README's commands on a new minimal Debian 12 made with debootstrap
# (root only; about 20 minutes on two cores): not part of make test.
fresh-machine-check:
	@scripts/deps.sh check
	@scripts/fresh-machine-check.sh

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(WEB_BUILD)
