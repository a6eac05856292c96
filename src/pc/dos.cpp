#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr FarPtr INT21_ENTRY{0x0040, DOS_SEGMENT};
}  // namespace

Dos::Dos(Machine& machine, CDrive drive) : m_(machine), drive_(std::move(drive)) {
  // Devices own no host descriptor, so close() and the destructor have nothing to close for them.
  for (int h = 0; h < 5; ++h) files_[h].kind = OpenFile::DEVICE;
}

void Dos::install() {
  Routines::write_stub(m_->mem.span(INT21_ENTRY, STUB_SIZE),
                       m_->routines.add([this](Regs& r, std::span<const uint16_t>) { service(r); }),
                       StubReturn::IRET);
  m_->mem.write_far({0x21 * 4, 0}, INT21_ENTRY);
}

int Dos::open_files() const {
  int n = 0;
  for (const OpenFile& f : files_) n += f.kind == OpenFile::FILE;
  return n;
}

void Dos::fail(Regs& r, uint16_t error) {
  r.ax = error;
  r.set_carry(true);
}

// errno has to be copied first, since a later library call may change it.
void Dos::host_failure(Regs& r) {
  host_error_ = errno;
  fail(r, DOS_ACCESS_DENIED);
}

Dos::OpenFile* Dos::file(uint16_t handle) {
  return handle < DOS_MAX_HANDLES && files_[handle].kind != OpenFile::FREE ? &files_[handle]
                                                                           : nullptr;
}

void Dos::service(Regs& r) {
  m_->cpu.spend_ns(m_->profile().dos_call_ns);
  m_->cpu.sti();  // DOS runs its services with interrupts on
  r.set_carry(false);
  Memory& mem = m_->mem;
  switch (r.ah()) {
    case 0x02: {  // character DL to standard output
      const char c = char(r.dl());
      write_stdout({&c, 1});
      r.set_al(r.dl());
      break;
    }
    case 0x09: write_string(r); break;  // '$'-terminated string DS:DX to standard output
    case 0x0B: r.set_al(m_->keyboard.waiting() ? 0xFF : 0x00); break;  // input status
    case 0x25:                                                         // set vector AL to DS:DX
      mem.write_far({uint16_t(r.al() * 4), 0}, FarPtr{r.dx, r.ds});
      break;
    case 0x35: {  // get vector AL into ES:BX
      const FarPtr v = mem.read_far({uint16_t(r.al() * 4), 0});
      r.bx = v.off;
      r.es = v.seg;
      break;
    }
    case 0x2A: get_date(r); break;  // date into CX, DH, DL, weekday AL
    case 0x2C: get_time(r); break;  // time into CH, CL, DH, DL
    case 0x30:
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      break;                           // version 5.0
    case 0x3C: open(r, true); break;   // create DS:DX
    case 0x3D: open(r, false); break;  // open DS:DX in mode AL
    case 0x3E: close(r); break;        // close handle BX
    case 0x3F: read(r); break;         // read CX bytes from BX into DS:DX
    case 0x40: write(r); break;        // write CX bytes from DS:DX to BX
    case 0x41: remove(r); break;       // delete DS:DX
    case 0x42: seek(r); break;         // move the pointer of BX by CX:DX from AL
    case 0x44:                         // AL=00h device information of BX into DX
      if (r.al() != 0x00) return fail(r, DOS_INVALID_FUNCTION);
      if (!file(r.bx)) return fail(r, DOS_INVALID_HANDLE);
      r.dx = file(r.bx)->kind == OpenFile::DEVICE ? (r.bx <= 2 ? 0x80D3 : 0x80C0) : 0x0002;
      break;
    default: fail(r, DOS_INVALID_FUNCTION); break;
  }
}

void Dos::write_string(Regs& r) {
  std::string s;
  for (uint32_t a = FarPtr{r.dx, r.ds}.linear(); s.size() < 65535; ++a) {
    const char c = char(m_->mem.read8_linear(a));
    if (c == '$' || a >= MEMORY_SIZE) break;
    s.push_back(c);
  }
  write_stdout(s);
  r.set_al('$');
}

void Dos::get_date(Regs& r) {
  // The date does not advance past midnight while the program runs.
  std::time_t t = std::time_t(m_->clock_start_seconds());
  std::tm tm{};
  gmtime_r(&t, &tm);
  r.cx = uint16_t(tm.tm_year + 1900);
  r.set_dh(uint8_t(tm.tm_mon + 1));
  r.set_dl(uint8_t(tm.tm_mday));
  r.set_al(uint8_t(tm.tm_wday));
}

void Dos::get_time(Regs& r) {
  // From the BIOS tick count, as DOS's clock driver does: it stands
  // still while a program keeps the timer interrupt to itself.
  const uint64_t ticks = m_->mem.read32(BDA_TIMER_TICKS);
  const uint64_t centis = ticks * 8'640'000 / TICKS_PER_DAY;
  r.set_ch(uint8_t(centis / 360'000));
  r.set_cl(uint8_t(centis / 6'000 % 60));
  r.set_dh(uint8_t(centis / 100 % 60));
  r.set_dl(uint8_t(centis % 100));
}

void Dos::write_stdout(std::string_view bytes) {
  for (char c : bytes) {
    Regs v;
    v.ax = uint16_t(0x0E00 | uint8_t(c));
    v.bx = 0x0007;
    m_->cpu.interrupt(0x10, v);
  }
  // The host's text ends its lines with LF alone: a CR before an LF is
  // dropped, held back while the LF may still come in the next write.
  std::string host;
  for (char c : bytes) {
    if (held_cr_ && c != '\n') host.push_back('\r');
    held_cr_ = c == '\r';
    if (!held_cr_) host.push_back(c);
  }
  if (host.empty()) return;
  if (fresh_line_ && host_last_ != '\n' && host.front() != '\n') host.insert(host.begin(), '\n');
  fresh_line_ = false;
  host_last_ = host.back();
  m_->host().write_stdout(host);
}

void Dos::open(Regs& r, bool create) {
  const std::string name = m_->mem.read_cstring(FarPtr{r.dx, r.ds}, 128);
  if (name.empty()) return fail(r, DOS_PATH_NOT_FOUND);
  const uint8_t mode = r.al() & 7;
  if (!create && mode > 2) return fail(r, DOS_INVALID_ACCESS);
  int handle = -1;
  for (int h = 5; h < DOS_MAX_HANDLES; ++h)
    if (files_[h].kind == OpenFile::FREE) {
      handle = h;
      break;
    }
  const int flags = (create      ? (O_RDWR | O_TRUNC)
                     : mode == 0 ? O_RDONLY
                     : mode == 1 ? O_WRONLY
                                 : O_RDWR) |
                    O_CLOEXEC;
  // An existing file its name reaches directly opens in one host call; any
  // other name is looked up one component at a time, as are its failures.
  struct stat st {};
  int fd = handle < 0 ? -1 : drive_.open_existing(name, flags, st);
  const bool sized = fd >= 0;
  if (fd < 0 && (fd = open_resolved(r, name, create, flags, handle)) < 0) return;
  files_[handle] = OpenFile{};
  files_[handle].kind = OpenFile::FILE;
  files_[handle].fd = SharedFd(fd);
  if (sized) files_[handle].cache.set_size(st.st_size);
  r.ax = uint16_t(handle);
}

int Dos::open_resolved(Regs& r, const std::string& name, bool create, int flags, int handle) {
  const ResolvedPath path = drive_.resolve(name);
  const uint16_t refused = path.error                ? path.error
                           : handle < 0              ? DOS_TOO_MANY_OPEN_FILES
                           : path.directory          ? DOS_ACCESS_DENIED
                           : !create && !path.exists ? DOS_FILE_NOT_FOUND
                                                     : 0;
  if (refused) {
    fail(r, refused);
    return -1;
  }
  const int fd = ::open(path.host.c_str(), flags | (create ? O_CREAT : 0) | O_NOFOLLOW, 0644);
  if (fd < 0) {
    host_error_ = errno;
    fail(r, create && errno == ENOENT ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED);
  }
  return fd;
}

void Dos::close(Regs& r) {
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, DOS_INVALID_HANDLE);
  *f = OpenFile{};  // the host file closes with its last holder
}

void Dos::read(Regs& r) {
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, DOS_INVALID_HANDLE);
  if (f->kind == OpenFile::DEVICE) {
    r.ax = 0;  // no console input is kept: the program never reads it
    return;
  }
  auto out = m_->mem.span(FarPtr{r.dx, r.ds}, r.cx);
  if (out.size() != r.cx) return fail(r, DOS_ACCESS_DENIED);
  uint32_t done = 0;
  while (done < out.size()) {
    const uint32_t at = f->position + done;
    if (const uint32_t n = f->cache.take(at, out.subspan(done))) {
      done += n;
      continue;
    }
    const uint32_t want = uint32_t(out.size()) - done;
    if (want >= FileCache::BUFFER_SIZE) {  // large reads go straight through
      const ssize_t got = ::pread(f->fd.get(), out.data() + done, want, off_t(at));
      if (got < 0) return host_failure(r);
      done += uint32_t(got);
      if (uint32_t(got) < want) break;
      continue;
    }
    const std::span<uint8_t> ahead = f->cache.fill(at);
    const ssize_t got = ::pread(f->fd.get(), ahead.data(), ahead.size(), off_t(at));
    f->cache.filled(got < 0 ? 0 : uint32_t(got));
    if (got < 0) return host_failure(r);
    if (got == 0) break;  // end of file
  }
  f->position += done;
  r.ax = uint16_t(done);
}

void Dos::write(Regs& r) {
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, DOS_INVALID_HANDLE);
  auto buffer = m_->mem.span(FarPtr{r.dx, r.ds}, r.cx);
  if (buffer.size() != r.cx) return fail(r, DOS_ACCESS_DENIED);
  if (f->kind == OpenFile::DEVICE) {
    if (r.bx == 1 || r.bx == 2)
      write_stdout({reinterpret_cast<const char*>(buffer.data()), buffer.size()});
    r.ax = r.cx;
    return;
  }
  // Writes go straight to the host file, so nothing is lost whenever the
  // run ends; what another handle of the file holds may be stale now.
  for (OpenFile& other : files_)
    if (&other != f && other.kind == OpenFile::FILE) other.cache.clear();
  if (r.cx == 0) {  // a write of nothing sets the size of the file to the position
    f->cache.clear();
    if (::ftruncate(f->fd.get(), off_t(f->position)) != 0) return host_failure(r);
    f->cache.set_size(f->position);
    r.ax = 0;
    return;
  }
  size_t n = 0;
  while (n < buffer.size()) {
    const ssize_t put =
        ::pwrite(f->fd.get(), buffer.data() + n, buffer.size() - n, off_t(f->position + n));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {  // disk full: DOS reports the bytes written
      host_error_ = put < 0 ? errno : ENOSPC;
      break;
    }
    n += size_t(put);
  }
  f->cache.wrote(f->position, buffer.first(n));
  if (n == 0) return fail(r, DOS_ACCESS_DENIED);
  f->position += uint32_t(n);
  r.ax = uint16_t(n);
}

void Dos::seek(Regs& r) {
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, DOS_INVALID_HANDLE);
  if (r.al() > 2) return fail(r, DOS_INVALID_FUNCTION);
  if (f->kind == OpenFile::DEVICE) {
    r.ax = r.dx = 0;
    return;
  }
  const int32_t offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
  int64_t base = 0;
  if (r.al() == 1) base = f->position;
  if (r.al() == 2) {
    if (f->cache.size() < 0) {
      struct stat st;
      if (::fstat(f->fd.get(), &st) != 0) return host_failure(r);
      f->cache.set_size(st.st_size);
    }
    base = f->cache.size();
  }
  // DOS keeps the pointer as an unsigned 32-bit value: before the start wraps.
  f->position = uint32_t(base + offset);
  r.ax = uint16_t(f->position);
  r.dx = uint16_t(f->position >> 16);
}

void Dos::remove(Regs& r) {
  const std::string name = m_->mem.read_cstring(FarPtr{r.dx, r.ds}, 128);
  const ResolvedPath path = drive_.resolve(name);
  if (path.error) return fail(r, path.error);
  std::error_code ec;
  if (!path.exists) return fail(r, DOS_FILE_NOT_FOUND);
  if (path.directory || !std::filesystem::remove(path.host, ec)) return fail(r, DOS_ACCESS_DENIED);
}

SharedFd::SharedFd(int fd)
    : fd_(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
      }) {}

}  // namespace pc
