#pragma once

// Debian's lrzsz (sx, sb, sz, rx, rb, rz) on a pseudo-terminal of the
// test's own: the program's standard input and output are the slave side,
// set raw as a serial port is; the test holds the master side, the other
// end of the line.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

// A pseudo-terminal pair, both sides raw and without blocking.
class RawPty {
 public:
  RawPty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios tio{};
    if (::tcgetattr(slave_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(slave_, TCSANOW, &tio);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  }
  ~RawPty() {
    CloseSlave();
    if (master_ >= 0) ::close(master_);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  bool IsValid() const { return master_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  void CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class LrzszPeer {
 public:
  // Starts `program` (e.g. "sb") with `args` in `folder`; its standard
  // error (where -vv logs) goes to `log_path`. `preload`, when not empty,
  // is loaded into it (LD_PRELOAD).
  LrzszPeer(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
            const std::string& log_path, const std::string& preload = {}) {
    if (!pty_.IsValid()) return;
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::close(pty_.Master());
      const int slave = pty_.Slave();
      fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) & ~O_NONBLOCK);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) ::dup2(log, STDERR_FILENO);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      if (!preload.empty()) ::setenv("LD_PRELOAD", preload.c_str(), 1);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    pty_.CloseSlave();
  }
  ~LrzszPeer() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LrzszPeer(const LrzszPeer&) = delete;
  LrzszPeer& operator=(const LrzszPeer&) = delete;

  bool IsValid() const { return pid_ > 0; }
  // The line's end the test plays.
  int Line() const { return pty_.Master(); }

  void Signal(int signal_number) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal_number);
  }

  // The program's exit code once it has ended, -1 while it runs, -2 when a
  // signal ended it.
  int ExitCode() {
    if (pid_ > 0 && status_ < 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (status_ < 0) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
  }

  // Waits up to `timeout_ms` for the program to end (reading its line
  // meanwhile, so that it is never stuck writing); ExitCode().
  int Wait(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    while (ExitCode() == -1 && std::chrono::steady_clock::now() < end) {
      pollfd fd{Line(), POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) {
        if (::read(Line(), buffer, sizeof buffer) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return ExitCode();
  }

 private:
  RawPty pty_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace quorvel::test
