// A real server on the loopback interface, run as a Python script of tests/servers/: the
// script prints its port on its standard output and stops when its standard input closes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vantora::testing {

// Runs `python3 tests/servers/SCRIPT ARGS...` until destroyed. port() is 0 when the server
// did not start (python3 or a module it needs missing).
class LocalScriptServer {
 public:
  LocalScriptServer(const std::string& script, const std::vector<std::string>& args) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    const std::string path = std::string(VANTORA_SOURCE_DIR) + "/tests/servers/" + script;
    std::vector<const char*> argv{"python3", path.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      close(to_child[1]);
      close(from_child[0]);
      execvp("python3", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    if (FILE* out = fdopen(from_child[0], "r")) {
      unsigned port = 0;
      if (fscanf(out, "%u", &port) == 1) port_ = static_cast<std::uint16_t>(port);
      fclose(out);
    }
  }

  LocalScriptServer(const LocalScriptServer&) = delete;
  LocalScriptServer& operator=(const LocalScriptServer&) = delete;

  ~LocalScriptServer() {
    if (pid_ <= 0) return;
    close(stdin_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vantora::testing
