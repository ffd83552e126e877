/* A stand-in worker for session tests. VL_FAKE_WORKER_MODE picks its part:
 *   "probe"   writes to VL_FAKE_WORKER_OUT which of the loader variables it
 *             sees, every open descriptor above 2 and its argument count,
 *             then exits with 2;
 *   "silent"  reads its bootstrap line and waits without connecting. */

#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    (void)argv;
    const char *mode = getenv("VL_FAKE_WORKER_MODE");
    if (mode && strcmp(mode, "probe") == 0) {
        const char *path = getenv("VL_FAKE_WORKER_OUT");
        FILE *out = path ? fopen(path, "w") : NULL;
        if (!out)
            return 3;
        static const char *names[] = {"LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH"};
        for (int i = 0; i < 4; ++i) {
            if (getenv(names[i]))
                fprintf(out, "env %s\n", names[i]);
        }
        const int own = fileno(out);
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != own && fcntl(fd, F_GETFD) != -1)
                fprintf(out, "fd %d\n", fd);
        }
        fprintf(out, "args %d\n", argc - 1);
        fclose(out);
        return 2;
    }
    char line[65600];
    if (!fgets(line, sizeof line, stdin))
        return 2;
    sleep(6);
    return 0;
}
