// kvvol on thousands of small files, against tar and cp on the same files in
// the same run. Every tool runs as a process, as a user runs it; the
// contenders take turns for several rounds and each figure is the median of
// its rounds, so that a burst of load on the shared machine falls on all of
// them alike.
//
//   add_vs_tar_c      kvvol add of 2000 files (1-10 KB, 10 folders) into a new
//                     archive / tar -cf of the same tree (goal <= 2)
//   extract_vs_tar_x  kvvol get -C of the whole archive / tar -xf (goal <= 2)
//   readd_vs_add      kvvol add of the same tree over itself, every file
//                     replaced / the first add (goal <= 2: linear)
//   rm200_vs_rm1      kvvol rm of 200 files in a 5000-file archive (25 folders) / rm of one
//                     file there (one compaction each: close to 1)
//
// KV_BENCH_KVVOL=PATH measures another kvvol (an older build, say) the same way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_programs.h"

namespace {

namespace fs = std::filesystem;

constexpr int ROUNDS = 5;

fs::path work_dir() { return bench_work_dir("kvvol"); }

std::string kvvol() {
  if (const char* other = std::getenv("KV_BENCH_KVVOL")) return other;
  // kvvol is built next to kvdemo, one level above the benchmarks.
  return built_program("kvvol").string();
}

double run(const std::vector<std::string>& args) { return timed_run(args, true); }

// `count` files of 1 to 10 KB in `folders` folders under dir/NAME (a volume
// directory holds at most 249 entries); their volume paths.
std::vector<std::string> make_tree(const fs::path& dir, const std::string& name, int count,
                                   int folders) {
  std::mt19937 rng(7);
  std::vector<std::string> paths;
  std::vector<char> bytes(10240);
  for (char& c : bytes) c = char(rng());
  for (int i = 0; i < count; ++i) {
    const std::string folder = name + "/d" + std::to_string(i % folders);
    fs::create_directories(dir / folder);
    const std::string file = folder + "/f" + std::to_string(i / folders) + ".dat";
    std::ofstream(dir / file, std::ios::binary)
        .write(bytes.data(), std::streamsize(1024 + rng() % 9217));
    paths.push_back(file);
  }
  return paths;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_KvvolAtScale(benchmark::State& state) {
  const fs::path dir = work_dir();
  const fs::path tree = dir / "t", archive = dir / "t.vol", big = dir / "big.vol",
                 tar = dir / "t.tar";
  make_tree(dir, "t", 2000, 10);
  const std::vector<std::string> many = make_tree(dir, "m", 5000, 25);
  const std::string k = kvvol();
  run({k, "create", big.string()});
  if (run({k, "add", big.string(), (dir / "m").string()}) < 0)
    state.SkipWithError("kvvol add of 5000 files failed");
  std::vector<std::string> rm200{k, "rm", (dir / "b.vol").string()};
  for (int i = 0; i < 200; ++i) rm200.push_back(many[size_t(i) * 25]);
  std::map<std::string, std::vector<double>> times;
  for (auto _ : state) {
    for (int round = 0; round < ROUNDS; ++round) {
      fs::remove_all(dir / "x");
      fs::remove_all(dir / "y");
      fs::create_directories(dir / "x");
      fs::create_directories(dir / "y");
      fs::remove(archive);
      fs::remove(tar);
      run({k, "create", archive.string()});
      times["tar_c"].push_back(run({"tar", "-cf", tar.string(), "-C", dir.string(), "t"}));
      times["cp_r"].push_back(run({"cp", "-r", tree.string(), (dir / "y" / "t").string()}));
      times["add"].push_back(run({k, "add", archive.string(), tree.string()}));
      times["readd"].push_back(run({k, "add", archive.string(), tree.string()}));
      times["tar_x"].push_back(run({"tar", "-xf", tar.string(), "-C", (dir / "y").string()}));
      times["extract"].push_back(run({k, "get", archive.string(), "-C", (dir / "x").string()}));
      fs::copy_file(big, dir / "b.vol", fs::copy_options::overwrite_existing);
      times["rm200"].push_back(run(rm200));
      fs::copy_file(big, dir / "b.vol", fs::copy_options::overwrite_existing);
      times["rm1"].push_back(run({k, "rm", (dir / "b.vol").string(), many[2500]}));
    }
  }
  // A contender that failed (an older kvvol without get -C) has no figure; the label says which.
  std::map<std::string, double> m;
  std::string failed;
  for (const auto& [name, t] : times) {
    if (*std::min_element(t.begin(), t.end()) < 0)
      failed += (failed.empty() ? "failed: " : ", ") + name;
    else m[name] = median(t);
  }
  for (const auto& [name, t] : m) state.counters[name + "_ms"] = 1000 * t;
  const auto ratio = [&](const char* name, const char* a, const char* b) {
    if (m.count(a) && m.count(b)) state.counters[name] = m[a] / m[b];
  };
  ratio("add_vs_tar_c", "add", "tar_c");
  ratio("add_vs_cp_r", "add", "cp_r");
  ratio("extract_vs_tar_x", "extract", "tar_x");
  ratio("readd_vs_add", "readd", "add");
  ratio("rm200_vs_rm1", "rm200", "rm1");
  state.SetLabel(failed);
  fs::remove_all(dir);
}
BENCHMARK(BM_KvvolAtScale)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
