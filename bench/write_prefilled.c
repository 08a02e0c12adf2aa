/* The write yardstick: writes a given number of bytes to a file, in order,
 * by one thread, from one pre-filled buffer of CHUNK bytes (1 MiB when not
 * given), optionally after reserving the whole size with
 * fallocate(FALLOC_FL_KEEP_SIZE), on Linux. The fastest of its ways on a file
 * system is the limit that no listing written there can beat.
 *
 *   write_prefilled FILE BYTES [CHUNK] [reserve]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int reserve = argc > 3 && strcmp(argv[argc - 1], "reserve") == 0;
    const int numbers = argc - reserve;
    if (numbers < 3 || numbers > 4) {
        fprintf(stderr, "usage: write_prefilled FILE BYTES [CHUNK] [reserve]\n");
        return 2;
    }
    const size_t chunk = numbers == 4 ? (size_t)strtoull(argv[3], NULL, 10) : (size_t)1 << 20;
    char* buffer = chunk > 0 ? malloc(chunk) : NULL;
    if (buffer == NULL) {
        fprintf(stderr, "write_prefilled: no buffer of %zu bytes\n", chunk);
        return 2;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    unsigned long long left = strtoull(argv[2], NULL, 10);
    if (reserve) {
#ifdef __linux__
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)left) != 0) perror("fallocate");
#else
        fprintf(stderr, "write_prefilled: reserving without changing the size needs Linux\n");
        return 2;
#endif
    }
    memset(buffer, 'x', chunk);
    while (left > 0) {
        const size_t part = left < chunk ? (size_t)left : chunk;
        const ssize_t written = write(fd, buffer, part);
        if (written <= 0) {
            perror("write");
            return 1;
        }
        left -= (unsigned long long)written;
    }
    return close(fd) == 0 ? 0 : 1;
}
