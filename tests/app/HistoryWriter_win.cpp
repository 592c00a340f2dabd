// Another copy's recorder at the same History.db: the program's own recorder in a process of its
// own, writing passes as fast as it can, so that two writers (or three, with Tovrel.exe) meet
// at the database. Arguments: <database path, UTF-8> <tag> <passes> <results per pass>.
// Exit code 0 when every result was written, 1 when some still waited at its end, 2 on misuse.
#include "history/ResultRecorder.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string path = argv[1];
    const std::string tag = argv[2];
    const int passes = std::atoi(argv[3]);
    const int perPass = std::atoi(argv[4]);
    CResultRecorder recorder(
        path, std::shared_ptr<IHistoryFiles>(SystemHistoryFiles()),
        [](RecorderTrouble trouble, const std::string& detail) {
            std::fprintf(stderr, "trouble %d: %s\n", static_cast<int>(trouble), detail.c_str());
        },
        [] { return static_cast<int64_t>(_time64(nullptr)); });
    recorder.Configure(400, "");
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < perPass; ++i) {
            CPassResult result;
            result.result.at = static_cast<int64_t>(_time64(nullptr));
            result.result.target = tag + " " + std::to_string(i);
            result.result.kind = "TCP";
            result.result.up = (pass + i) % 5 != 0;
            if (result.result.up)
                result.result.ms = i;
            else
                result.result.cause = "refused";
            recorder.Record(result, true);
        }
        recorder.PassEnded({static_cast<int64_t>(_time64(nullptr)), 0.1});
    }
    recorder.Stop();
    return recorder.Waiting() == 0 ? 0 : 1;
}
