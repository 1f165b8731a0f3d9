// registry_kill_appender ROUND: appends the round's records 0, 1, 2, ... to the
// book's result values until it is killed, writing one byte to stdout after
// each append has returned.
#include "platform/Registry.h"
#include "testing/ui/FinishSink.h"
#include "tests/finish_ui/registry_kill_records.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const int round = std::atoi(argv[1]);
    Registry reg;
    for (int n = 0;; ++n) {
        AppendBookResultToRegistry(reg, registry_kill::kKey, registry_kill::MakeEntry(round, n));
        if (::write(1, "+", 1) != 1)
            return 1;
    }
}
