/* The write yardstick: writes a given number of bytes to a file from one
 * pre-filled 1 MiB buffer, optionally after reserving the whole size with
 * fallocate(FALLOC_FL_KEEP_SIZE), on Linux. No listing is faster to write than this.
 *
 *   write_prefilled FILE BYTES [reserve]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buffer[1 << 20];

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "reserve") != 0)) {
        fprintf(stderr, "usage: write_prefilled FILE BYTES [reserve]\n");
        return 2;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    unsigned long long left = strtoull(argv[2], NULL, 10);
    if (argc == 4) {
#ifdef __linux__
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)left) != 0) perror("fallocate");
#else
        fprintf(stderr, "write_prefilled: reserving without changing the size needs Linux\n");
        return 2;
#endif
    }
    memset(buffer, 'x', sizeof buffer);
    while (left > 0) {
        const size_t part = left < sizeof buffer ? (size_t)left : sizeof buffer;
        const ssize_t written = write(fd, buffer, part);
        if (written <= 0) {
            perror("write");
            return 1;
        }
        left -= (unsigned long long)written;
    }
    return close(fd) == 0 ? 0 : 1;
}
