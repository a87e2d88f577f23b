#pragma once
// The real numbrook-server program for tests, on 127.0.0.1, on a port the system picks, over a
// SQLite file, with a daily secret of the tests' own; and plain HTTP calls to it through the
// host's own client. Under Wine the suite's script starts one server for the whole suite
// (tests/server/with-server.sh) and names it in NUMBROOK_TEST_SERVER.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "platform/Http.hpp"
#include "platform/Value.hpp"

namespace servertest {

#ifdef _WIN32
class ServerProcess {
public:
    explicit ServerProcess(const std::string&) {
        const char* given = std::getenv("NUMBROOK_TEST_SERVER");
        if (!given || !*given) throw std::runtime_error("NUMBROOK_TEST_SERVER names no server (tests/server/with-server.sh)");
        _url = given;
    }
    std::string url() const { return _url; }

private:
    std::string _url;
};
#else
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

#endif

// A request through the host's own HTTP client, waited for; as a player when `auth`
// ("id:secret") is given.
inline fw::HttpAnswer call(const std::string& method, const std::string& url, const std::string& body = "",
                           const std::string& auth = "") {
    auto http = fw::HttpClient::create();
    fw::HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    if (!auth.empty()) request.headers.emplace_back("Authorization", "Bearer " + auth);
    http->start(std::move(request));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto answer = http->take()) return *answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {0, "", "no answer in time"};
}

inline fw::HttpAnswer get(const std::string& url) { return call("GET", url); }

inline fw::Value getJson(const std::string& url) { return fw::Value::parse(get(url).body, nullptr, false); }

// A POST with a JSON body (none for null); the answer's body.
inline fw::Value postJson(const std::string& url, const fw::Value& body, const std::string& auth = "") {
    return fw::Value::parse(call("POST", url, body.is_null() ? "" : body.dump(), auth).body, nullptr, false);
}

// A counter of the server's metrics ("numbrook_runs_recorded_total"), 0 when it has none yet.
inline long metric(const std::string& serverUrl, const std::string& name) {
    std::istringstream lines(get(serverUrl + "/metrics").body);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, name.size() + 1, name + " ") == 0) return std::stol(line.substr(name.size() + 1));
    return 0;
}

} // namespace servertest
