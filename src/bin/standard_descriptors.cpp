// Descriptors 0, 1 and 2 are open in every program from its first
// instruction on. One that was closed when the program was started gets
// /dev/null (standard input read-only, the others write-only): otherwise
// the first descriptor the program made for itself (an executor's bell, a
// socket, a file) would take its number, and a read of standard input or a
// write of output would reach that. Reads then see the end of the input,
// and writes vanish.
//
// The loader runs the pre-initialisation array of a program before any
// initialiser of the program's own or of the libraries it links, so
// nothing can have opened a descriptor yet.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void open_closed_standard_descriptors(int, char**, char**) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Every lower number is open, so the lowest free one is this one.
        // A system without /dev/null is not one to run in.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::abort();
    }
}

[[gnu::used, gnu::section(".preinit_array")]] void (*open_standard_descriptors_first)(
    int, char**, char**) = open_closed_standard_descriptors;

} // namespace
