// DOS (int 21h) as the program uses it.
//
//   02h  character DL to standard output       09h  '$'-terminated string DS:DX
//   0Bh  standard input status: AL FFh when a key waits, else 00h
//   25h  set vector AL to DS:DX                35h  get vector AL into ES:BX
//   2Ah  get date (CX year, DH month, DL day, AL weekday)
//   2Ch  get time from the BIOS tick count (CH hour, CL minute, DH second, DL 1/100)
//   30h  version (AL 5, AH 0)
//   3Ch  create DS:DX (CX attributes) -> AX handle     3Dh open DS:DX, AL mode 0/1/2
//   3Eh  close BX     3Fh read CX bytes from BX into DS:DX -> AX
//   40h  write CX bytes from DS:DX to BX -> AX; CX = 0 sets the file size to the position
//   41h  delete DS:DX      42h seek BX by CX:DX from AL (0 start, 1 current, 2 end) -> DX:AX
//   44h  AL=00h device information of BX
//
// Errors: CF set and the DOS error code in AX. At most 20 handles; 0 to 4 are
// the standard devices (1 and 2 write to the screen through the BIOS and to
// the host's stdout, with CR LF turned into the host's LF). Files live on
// the C: drive (c_drive.h).
//
// Inaccuracies: no FCBs, no directories changes, no sharing modes; file
// names are not limited to 8.3.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/c_drive.h"
#include "pc/file_cache.h"
#include "pc/regs.h"
#include "pc/wiring.h"

namespace pc {

class Machine;

// A host file descriptor, closed when the last holder lets it go: a copy of
// the machine shares the open files (read and written at explicit offsets
// only, so no file pointer is shared).
class SharedFd {
 public:
  SharedFd() = default;
  explicit SharedFd(int fd);
  int get() const { return fd_ ? *fd_ : -1; }

 private:
  std::shared_ptr<const int> fd_;
};

inline constexpr int DOS_MAX_HANDLES = 20;

class Dos {
 public:
  Dos(Machine& machine, CDrive drive);
  void install();
  void service(Regs& r);
  const CDrive& drive() const { return drive_; }
  int open_files() const;
  // The host's errno of the last file call that failed, 0 before any: the
  // program sees only a DOS error code, the tools name the real cause.
  int host_error() const { return host_error_; }
  // A mode set cleared the screen: the host's text after it starts on a
  // line of its own, as it does on the screen.
  void screen_cleared() { fresh_line_ = true; }

 private:
  void fail(Regs& r, uint16_t error);
  void host_failure(Regs& r);  // a host call failed: the access error, its errno kept
  void write_stdout(std::string_view bytes);
  void open(Regs& r, bool create);
  // The host file `name` resolves to, opened; -1 with the DOS error in `r`.
  int open_resolved(Regs& r, const std::string& name, bool create, int flags, int handle);
  void close(Regs& r);
  void read(Regs& r);
  void write(Regs& r);
  void seek(Regs& r);
  void remove(Regs& r);
  void write_string(Regs& r);
  void get_date(Regs& r);
  void get_time(Regs& r);
  struct OpenFile;
  OpenFile* file(uint16_t handle);  // null for a free handle

  Link<Machine> m_;
  CDrive drive_;
  // An open handle. Files keep DOS's own file pointer and what DOS keeps of
  // the file (file_cache.h).
  struct OpenFile {
    enum Kind : uint8_t { FREE, DEVICE, FILE } kind = FREE;
    SharedFd fd;
    uint32_t position = 0;
    FileCache cache;
  };
  std::array<OpenFile, DOS_MAX_HANDLES> files_;
  int host_error_ = 0;
  bool held_cr_ = false;     // standard output's last byte was a CR not yet passed to the host
  bool fresh_line_ = false;  // the screen was cleared since the host's last text
  char host_last_ = '\n';    // the last byte passed to the host; a line starts before any
};

}  // namespace pc
