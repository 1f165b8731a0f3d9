/* A plain C program that uses the report library as a foreign caller does: no
 * toolkit of its own, the library loaded by its path, the entry points found by
 * name. It prints "returned" when the call came back.
 *
 *   lumbra_c_caller LIBRARY rtf WORKFOLDER RESULTFILE OUTFILE LAYOUTFILE
 *   lumbra_c_caller LIBRARY show WORKFOLDER LAYOUTFILE
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void (*GetRtfFn)(const char*, const char*, const char*, const char*);
typedef void (*ExecuteFn)(const char*, const char*);

int main(int argc, char** argv) {
    void* lib;
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY rtf|show ARGUMENTS...\n", argv[0]);
        return 2;
    }
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    if (strcmp(argv[2], "rtf") == 0 && argc == 7) {
        GetRtfFn getRtf;
        *(void**)(&getRtf) = dlsym(lib, "GetRtfPersonal");
        if (!getRtf) {
            fprintf(stderr, "no GetRtfPersonal\n");
            return 4;
        }
        getRtf(argv[3], argv[4], argv[5], argv[6]);
    } else if (strcmp(argv[2], "show") == 0 && argc == 5) {
        ExecuteFn execute;
        *(void**)(&execute) = dlsym(lib, "ExecutePersonal");
        if (!execute) {
            fprintf(stderr, "no ExecutePersonal\n");
            return 4;
        }
        execute(argv[3], argv[4]);
    } else {
        fprintf(stderr, "unknown call or wrong argument count\n");
        return 2;
    }
    printf("returned\n");
    return 0;
}
