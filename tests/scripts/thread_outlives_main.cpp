// A process whose main thread ends first while another thread lives on with its descriptors, as
// a daemon's does when its main thread is killed while another sits in a disk sync. It listens
// on the Unix socket named by its argument, accepting and closing connections; its main thread
// then exits, and the other one serves until its standard input ends, when the process ends with
// status 0.

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Outside the main thread's stack, which is not the other thread's to read once it has ended.
int listener = -1;

void* serve(void*) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
  while (::poll(watched, 2, -1) >= 0) {
    if (watched[1].revents & POLLIN) {
      int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) ::close(connection);
    }
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
    return 2;
  }
  listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[1]);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  pthread_t server;
  if (::pthread_create(&server, nullptr, serve, nullptr) != 0) return 1;
  // The main thread alone ends; the process lives on while the other thread does.
  ::pthread_exit(nullptr);
}
