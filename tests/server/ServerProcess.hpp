#pragma once
// The real numbrook-server program for tests, on 127.0.0.1, on a port the system picks, over a
// SQLite file, with a daily secret of the tests' own; and plain HTTP calls to it.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Value.hpp"

extern char** environ;

namespace servertest {

class ServerProcess {
public:
    explicit ServerProcess(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // A daily secret of the tests' own: the daily board is on.
        setenv("NUMBROOK_DAILY_SECRET", "client tests", 1);
        std::vector<std::string> args = {NUMBROOK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", "sqlite:" + db};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("the server did not start");
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        _err = fdopen(out[0], "r");
        char line[4096];
        const std::string mark = "listening on 127.0.0.1:";
        while (fgets(line, sizeof line, _err)) {
            const std::string text = line;
            if (auto at = text.find(mark); at != std::string::npos) {
                port = std::stoi(text.substr(at + mark.size()));
                break;
            }
        }
        if (port == 0) throw std::runtime_error("the server printed no port");
        // Its request log goes on being read, so that it never blocks on a full pipe.
        _drain = std::thread([this] {
            char rest[4096];
            while (fgets(rest, sizeof rest, _err)) {}
        });
    }
    ~ServerProcess() { stop(); }
    void stop() {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        _drain.join();
        fclose(_err);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    int port = 0;

private:
    pid_t _pid = -1;
    FILE* _err = nullptr;
    std::thread _drain;
};

inline size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

inline fw::Value getJson(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return fw::Value::parse(body, nullptr, false);
}

// A POST with a JSON body, as a player when `auth` ("id:secret") is given; the answer's body.
inline fw::Value postJson(const std::string& url, const fw::Value& body, const std::string& auth = "") {
    std::string answer;
    const std::string text = body.is_null() ? "" : body.dump();
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!auth.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + auth).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return fw::Value::parse(answer, nullptr, false);
}

} // namespace servertest
