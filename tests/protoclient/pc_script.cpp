// The script interpreter (commands in pc_script.h).
#include "pc_script.h"

#include <stdio.h>
#include <stdlib.h>

#include <deque>
#include <mutex>
#include <thread>

#include "common/sys.h"
#include "pc_fuzz.h"
#include "pc_runner.h"
#include "pc_socket.h"

namespace {

enum {
    LINE_HISTORY = 4096,   // event lines kept per client for "line" checks
    DEFAULT_WAIT_MSEC = 10000,
};

struct clientLog_t {
    std::deque<std::string> lines;
    long long first = 0;    // absolute number of lines[0]
    long long cursor = 0;   // first line a "line" check looks at
};

struct script_t {
    pcRunner_t runner;
    int selFirst = 0, selLast = -1;
    netAddress_t server;
    char bindAddress[64] = "";
    int showMask[PC_MAX_CLIENTS];
    clientLog_t logs[PC_MAX_CLIENTS];
    int failures = 0;
    int quit = 0;
    unsigned fuzzState = 1;
    // Standard input, read on a thread of its own so that the clients keep
    // running while no command waits.
    std::mutex inputLock;
    std::deque<std::string> input;
    int inputOpen = 0;
    int inputEnded = 0;
};

script_t *sc;

void Script_Output(const pcClient_t *client, int kind, const char *line)
{
    if (!client) {
        printf("%s\n", line);
        fflush(stdout);
        return;
    }
    clientLog_t &log = sc->logs[client->id];
    log.lines.emplace_back(line);
    while ((int)log.lines.size() > LINE_HISTORY) {
        log.lines.pop_front();
        log.first++;
    }
    if (log.cursor < log.first)
        log.cursor = log.first;
    if (kind & sc->showMask[client->id]) {
        printf("c%d %s\n", client->id, line);
        fflush(stdout);
    }
}

void Say(const char *fmt, ...) J_PRINTF(1, 2);
void Say(const char *fmt, ...)
{
    char text[8192];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    printf("%s\n", text);
    fflush(stdout);
}

// Words of a command line; quotes group and are removed.
std::vector<std::string> SplitWords(const std::string &line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            i++;
            while (i < line.size() && line[i] != '"')
                word += line[i++];
            if (i < line.size())
                i++;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The raw text after the first n words.
std::string RestAfter(const std::string &line, int n)
{
    size_t i = 0;
    for (int w = 0; w < n; w++) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i < line.size() && line[i] == '"') {
            i++;
            while (i < line.size() && line[i] != '"')
                i++;
            if (i < line.size())
                i++;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                i++;
        }
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    return line.substr(i);
}

int KindBit(const std::string &name)
{
    static const struct {
        const char *name;
        int bit;
    } kinds[] = {
        { "state", PCO_STATE }, { "cs", PCO_CS },     { "snap", PCO_SNAP },  { "ents", PCO_ENTS },
        { "scmd", PCO_SCMD },   { "oob", PCO_OOB },   { "dl", PCO_DL },      { "ps", PCO_PS },
        { "note", PCO_NOTE },   { "error", PCO_ERROR }, { "gamestate", PCO_GAMESTATE },
    };
    for (const auto &k : kinds)
        if (name == k.name)
            return k.bit;
    return 0;
}

template <typename F> void ForSelected(F fn)
{
    int last = sc->selLast < sc->runner.count ? sc->selLast : sc->runner.count - 1;
    for (int i = sc->selFirst < 0 ? 0 : sc->selFirst; i <= last; i++)
        fn(sc->runner.clients[i]);
}

int SelectedCount()
{
    int n = 0;
    ForSelected([&](pcClient_t *) { n++; });
    return n;
}

int StateByName(const std::string &name)
{
    for (int s = PCS_DISCONNECTED; s <= PCS_ACTIVE; s++)
        if (name == PC_StateName(s))
            return s;
    return -1;
}

// A condition of waitfor / expect, checked for one client.
struct condition_t {
    std::string kind;
    std::string text;
    int number = 0;
    int snapsAtStart[PC_MAX_CLIENTS];
    long long found[PC_MAX_CLIENTS];
};

int ParseCondition(const std::vector<std::string> &words, const std::string &line, int first, condition_t *c)
{
    if ((int)words.size() <= first)
        return 0;
    c->kind = words[first];
    if (c->kind == "state") {
        if ((int)words.size() <= first + 1 || StateByName(words[first + 1]) < 0)
            return 0;
        c->number = StateByName(words[first + 1]);
    } else if (c->kind == "active") {
        c->kind = "state";
        c->number = PCS_ACTIVE;
    } else if (c->kind == "snaps") {
        if ((int)words.size() <= first + 1)
            return 0;
        c->number = atoi(words[first + 1].c_str());
    } else if (c->kind == "line") {
        c->text = RestAfter(line, first + 1);
        if (c->text.size() >= 2 && c->text.front() == '"' && c->text.back() == '"')
            c->text = c->text.substr(1, c->text.size() - 2);
        if (c->text.empty())
            return 0;
    } else {
        return 0;
    }
    ForSelected([&](pcClient_t *client) {
        c->snapsAtStart[client->id] = client->stats.snapshots;
        c->found[client->id] = -1;
    });
    return 1;
}

int ConditionMet(condition_t *c, pcClient_t *client)
{
    if (c->kind == "state")
        return client->state == c->number;
    if (c->kind == "snaps")
        return client->stats.snapshots - c->snapsAtStart[client->id] >= c->number;
    if (c->kind == "line") {
        if (c->found[client->id] >= 0)
            return 1;
        clientLog_t &log = sc->logs[client->id];
        for (long long k = log.cursor; k < log.first + (long long)log.lines.size(); k++) {
            if (log.lines[(size_t)(k - log.first)].find(c->text) != std::string::npos) {
                c->found[client->id] = k;
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

int AllMet(condition_t *c, std::string *why)
{
    int ok = 1;
    ForSelected([&](pcClient_t *client) {
        if (!ConditionMet(c, client)) {
            if (ok && why)
                *why = "c" + std::to_string(client->id) + " state " + PC_StateName(client->state) +
                       (client->lastError[0] ? std::string(" last error ") + client->lastError : std::string());
            ok = 0;
        }
    });
    return ok;
}

void ConsumeMatches(condition_t *c)
{
    if (c->kind != "line")
        return;
    ForSelected([&](pcClient_t *client) {
        if (c->found[client->id] >= 0)
            sc->logs[client->id].cursor = c->found[client->id] + 1;
    });
}

void ReadInputThread()
{
    char buffer[16384];
    while (fgets(buffer, sizeof(buffer), stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::lock_guard<std::mutex> hold(sc->inputLock);
        sc->input.push_back(line);
    }
    std::lock_guard<std::mutex> hold(sc->inputLock);
    sc->inputEnded = 1;
}

void SendUserinfo(pcClient_t *client)
{
    if (client->state < PCS_CONNECTED)
        return;
    char command[MAX_STRING_CHARS + 16];
    Com_sprintf(command, sizeof(command), "userinfo \"%s\"", client->userinfo);
    PC_QueueReliableCommand(client, command);
}

void Fail(const std::string &line, const std::string &why)
{
    sc->failures++;
    Say("fail %s: %s", line.c_str(), why.c_str());
}

void ApplyOption(pcClient_t *client, const std::string &name, const std::string &value, int *ok)
{
    int v = atoi(value.c_str());
    if (name == "maxpackets")
        client->maxPackets = v;
    else if (name == "packetdup")
        client->packetDup = v;
    else if (name == "nodelta")
        client->noDelta = v;
    else if (name == "lanforce")
        client->lanForcePackets = v;
    else if (name == "timeout")
        client->timeoutSeconds = v;
    else if (name == "download")
        client->allowDownload = v;
    else if (name == "pure")
        client->sendPure = v;
    else if (name == "datadir")
        J_strncpyz(client->dataDir, value.c_str(), sizeof(client->dataDir));
    else if (name == "jport")
        client->jport = v & 0xffff;
    else
        *ok = 0;
}

void RunCommand(const std::string &line);

void RunFor(int msec)
{
    PC_RunnerRunFor(&sc->runner, msec);
}

void DoWaitFor(const std::vector<std::string> &words, const std::string &line, int wait)
{
    int first = 1;
    int timeout = DEFAULT_WAIT_MSEC;
    if (wait && words.size() > 2 && words[1] == "-t") {
        timeout = atoi(words[2].c_str());
        first = 3;
    }
    static condition_t cond;
    cond = condition_t();
    if (!ParseCondition(words, line, first, &cond)) {
        Fail(line, "bad condition");
        return;
    }
    if (!SelectedCount()) {
        Fail(line, "no clients selected");
        return;
    }
    int end = Sys_ClockMsec() + timeout;
    std::string why;
    for (;;) {
        if (AllMet(&cond, nullptr)) {
            ConsumeMatches(&cond);
            Say("ok %s", line.c_str());
            return;
        }
        if (!wait || Sys_ClockMsec() - end >= 0)
            break;
        PC_RunnerPump(&sc->runner, 5);
    }
    AllMet(&cond, &why);
    Fail(line, why);
}

void RunCommand(const std::string &rawLine)
{
    std::string line = rawLine;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> words = SplitWords(line);
    if (words.empty() || words[0][0] == '#')
        return;
    const std::string &cmd = words[0];
    int now = Sys_ClockMsec();
    auto arg = [&](size_t i) -> std::string { return i < words.size() ? words[i] : std::string(); };

    if (cmd == "server") {
        if (!PC_ResolveAddress(arg(1).c_str(), &sc->server))
            Fail(line, "bad address");
    } else if (cmd == "bind") {
        J_strncpyz(sc->bindAddress, arg(1).c_str(), sizeof(sc->bindAddress));
    } else if (cmd == "spawn") {
        int n = words.size() > 1 ? atoi(words[1].c_str()) : 1;
        std::string prefix = words.size() > 2 ? words[2] : "pc";
        int first = sc->runner.count;
        for (int i = 0; i < n; i++) {
            pcClient_t *client = PC_RunnerSpawn(&sc->runner, sc->bindAddress);
            if (!client) {
                Fail(line, "no socket");
                break;
            }
            sc->showMask[client->id] = PCO_DEFAULT;
            Info_SetValueForKey(client->userinfo, "name", (prefix + std::to_string(client->id)).c_str());
            Say("spawned c%d port %d", client->id, PC_SocketPort(client));
        }
        sc->selFirst = first;
        sc->selLast = sc->runner.count - 1;
    } else if (cmd == "select") {
        std::string s = arg(1);
        if (s == "all") {
            sc->selFirst = 0;
            sc->selLast = sc->runner.count - 1;
        } else if (s.find('-') != std::string::npos) {
            sc->selFirst = atoi(s.c_str());
            sc->selLast = atoi(s.c_str() + s.find('-') + 1);
        } else {
            sc->selFirst = sc->selLast = atoi(s.c_str());
        }
    } else if (cmd == "set") {
        ForSelected([&](pcClient_t *c) {
            Info_SetValueForKey(c->userinfo, arg(1).c_str(), arg(2).c_str());
            SendUserinfo(c);
        });
    } else if (cmd == "option") {
        if (arg(1) == "fps") {
            int fps = atoi(arg(2).c_str());
            sc->runner.frameMsec = fps > 0 ? 1000 / fps : 11;
            return;
        }
        int ok = 1;
        ForSelected([&](pcClient_t *c) { ApplyOption(c, arg(1), arg(2), &ok); });
        if (!ok)
            Fail(line, "unknown option");
    } else if (cmd == "print") {
        for (size_t i = 1; i < words.size(); i++) {
            std::string w = words[i];
            ForSelected([&](pcClient_t *c) {
                int &mask = sc->showMask[c->id];
                if (w == "all")
                    mask = ~0;
                else if (w == "none")
                    mask = PCO_ERROR;
                else if (w == "default")
                    mask = PCO_DEFAULT;
                else if (w[0] == '-')
                    mask &= ~KindBit(w.substr(1));
                else
                    mask |= KindBit(w[0] == '+' ? w.substr(1) : w);
                // What is shown must be formatted; the default kinds always
                // are, for the checks.
                c->printMask = PCO_DEFAULT | mask;
            });
        }
    } else if (cmd == "connect") {
        netAddress_t to = sc->server;
        if (words.size() > 1 && !PC_ResolveAddress(arg(1).c_str(), &to)) {
            Fail(line, "bad address");
            return;
        }
        ForSelected([&](pcClient_t *c) { PC_Connect(c, to, now); });
    } else if (cmd == "reconnect") {
        ForSelected([&](pcClient_t *c) {
            netAddress_t to = c->serverAddress.type == ADDR_IP ? c->serverAddress : sc->server;
            PC_Connect(c, to, now);
        });
    } else if (cmd == "rejoin") {
        ForSelected([&](pcClient_t *c) {
            if (c->state != PCS_DISCONNECTED)
                return;
            netAddress_t to = c->serverAddress.type == ADDR_IP ? c->serverAddress : sc->server;
            PC_Connect(c, to, now);
        });
    } else if (cmd == "disconnect") {
        ForSelected([&](pcClient_t *c) { PC_Disconnect(c, now); });
    } else if (cmd == "drop") {
        ForSelected([&](pcClient_t *c) { PC_Abandon(c); });
    } else if (cmd == "cmd") {
        std::string text = RestAfter(line, 1);
        ForSelected([&](pcClient_t *c) {
            if (c->state >= PCS_CONNECTED)
                PC_QueueReliableCommand(c, text.c_str());
        });
    } else if (cmd == "userinfo") {
        ForSelected([&](pcClient_t *c) { SendUserinfo(c); });
    } else if (cmd == "move") {
        ForSelected([&](pcClient_t *c) {
            c->input.forward = atoi(arg(1).c_str());
            c->input.right = atoi(arg(2).c_str());
            c->input.up = atoi(arg(3).c_str());
            c->input.buttons = atoi(arg(4).c_str());
        });
    } else if (cmd == "angles") {
        ForSelected([&](pcClient_t *c) {
            for (int i = 0; i < 3; i++)
                c->input.angles[i] = (float)atof(arg(1 + i).c_str());
        });
    } else if (cmd == "weapon") {
        ForSelected([&](pcClient_t *c) { c->input.weapon = atoi(arg(1).c_str()); });
    } else if (cmd == "oob" || cmd == "rcon" || cmd == "getinfo" || cmd == "getstatus") {
        std::string text;
        if (cmd == "oob")
            text = RestAfter(line, 1);
        else if (cmd == "rcon")
            text = "rcon " + RestAfter(line, 1);
        else
            text = cmd + (words.size() > 1 ? " " + RestAfter(line, 1) : std::string());
        ForSelected([&](pcClient_t *c) {
            netAddress_t to = c->state >= PCS_CONNECTING ? c->serverAddress : sc->server;
            PC_SendOutOfBand(c, to, text.c_str());
        });
    } else if (cmd == "download") {
        std::string remote = arg(1);
        std::string local = words.size() > 2 ? arg(2) : remote;
        ForSelected([&](pcClient_t *c) { PC_RequestDownload(c, remote.c_str(), local.c_str()); });
    } else if (cmd == "wait" || cmd == "sleep") {
        RunFor(atoi(arg(1).c_str()));
    } else if (cmd == "waitfor") {
        DoWaitFor(words, line, 1);
    } else if (cmd == "expect") {
        DoWaitFor(words, line, 0);
    } else if (cmd == "mark") {
        ForSelected([&](pcClient_t *c) {
            clientLog_t &log = sc->logs[c->id];
            log.cursor = log.first + (long long)log.lines.size();
        });
    } else if (cmd == "cs") {
        int index = atoi(arg(1).c_str());
        ForSelected([&](pcClient_t *c) {
            printf("c%d cs %d %s\n", c->id, index, PC_EscapeText(PC_ConfigString(c, index)));
        });
        fflush(stdout);
    } else if (cmd == "ents") {
        ForSelected([&](pcClient_t *c) {
            std::string s = "c" + std::to_string(c->id) + " ents " + std::to_string(c->snap.messageNum);
            for (int i = 0; i < c->snap.entityCount; i++)
                s += " " + std::to_string(PC_SnapshotEntity(c, i)->number);
            Say("%s", s.c_str());
        });
    } else if (cmd == "ps") {
        ForSelected([&](pcClient_t *c) {
            const netPlayerState_t *ps = &c->snap.playerState;
            Say("c%d ps %d cmdtime=%d clientnum=%d origin=%g,%g,%g pmtype=%d", c->id, c->snap.messageNum,
                ps->commandTime, ps->clientNum, ps->origin[0], ps->origin[1], ps->origin[2], ps->pm_type);
        });
    } else if (cmd == "stats") {
        ForSelected([&](pcClient_t *c) {
            const pcStats_t &s = c->stats;
            Say("c%d stats state=%s jport=%d clientnum=%d snaps=%d delta=%d full=%d invalid=%d deltabytes=%d fullbytes=%d "
                "packetsin=%d bytesin=%d packetsout=%d bytesout=%d scmds=%d gamestates=%d downloads=%d",
                c->id, PC_StateName(c->state), c->jport, c->clientNum, s.snapshots, s.deltaSnapshots, s.fullSnapshots, s.invalidSnapshots,
                s.deltaBytes, s.fullBytes, s.packetsIn, s.bytesIn, s.packetsOut, s.bytesOut, s.serverCommands,
                s.gamestates, s.downloadsDone);
        });
    } else if (cmd == "fuzz") {
        int n = atoi(arg(1).c_str());
        if (words.size() > 2)
            sc->fuzzState = (unsigned)strtoul(arg(2).c_str(), nullptr, 0);
        ForSelected([&](pcClient_t *c) { PC_Fuzz(c, n, &sc->fuzzState); });
    } else if (cmd == "echo") {
        Say("echo %s", RestAfter(line, 1).c_str());
    } else if (cmd == "stdin") {
        if (!sc->inputOpen) {
            sc->inputOpen = 1;
            std::thread(ReadInputThread).detach();
        }
    } else if (cmd == "quit") {
        sc->quit = 1;
    } else {
        Fail(line, "unknown command");
    }
}

} // namespace

int PC_RunScript(const std::vector<std::string> &commands)
{
    static script_t state;
    sc = &state;
    PC_RunnerInit(&sc->runner);
    PC_ResolveAddress("127.0.0.1:27960", &sc->server);
    pc_output = Script_Output;

    for (const std::string &line : commands) {
        RunCommand(line);
        if (sc->quit)
            break;
    }
    // Commands from standard input, while the clients keep running.
    while (sc->inputOpen && !sc->quit) {
        std::string line;
        int have = 0, ended = 0;
        {
            std::lock_guard<std::mutex> hold(sc->inputLock);
            if (!sc->input.empty()) {
                line = sc->input.front();
                sc->input.pop_front();
                have = 1;
            }
            ended = sc->inputEnded;
        }
        if (have)
            RunCommand(line);
        else if (ended)
            break;
        else
            PC_RunnerPump(&sc->runner, 5);
    }
    Say("done failures=%d", sc->failures);
    return sc->failures;
}
