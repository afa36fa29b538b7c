// A private network in which every name lookup waits on a name server that never
// answers, as behind a broken resolver. Needs the right to create namespaces (root,
// or user namespaces); available() says whether this process has it.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vantora::testing {

class SilentResolver {
 public:
  // Whether a child process can enter a private network and mount namespace.
  static bool available() {
    const pid_t child = fork();
    if (child == 0) _exit(unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Moves the calling process into the private network; false when a step fails.
  // The resolver is told to wait `seconds` for an answer, once.
  static bool enter(int seconds) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (!loopback_up()) return false;
    // Queries to 127.0.0.1:53 are received by this socket and never read.
    silent_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    char path[] = "/tmp/vantora_resolv_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    std::ofstream(path) << "nameserver 127.0.0.1\noptions timeout:" << seconds << " attempts:1\n";
    return mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  }

 private:
  static bool loopback_up() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
  }

  static inline int silent_ = -1;
};

}  // namespace vantora::testing
