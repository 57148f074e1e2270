// Golden streams: reads one request per line on standard input, answers one
// line per request on standard output, using the engine's own message,
// delta, packing and channel code.  The reference-model tests compare the
// answers bit for bit with an independent model of the format.
//
// Blobs travel as hex ("-" for none).  Requests:
//   bits RAW MAXSIZE W V ...            -> HEX BITPOS USEDSIZE OVERFLOWED
//   read RAW HEX W ...                  -> V ... READPOS
//   string RAW LIMIT HEX                -> HEX         (LIMIT 1024 or 8192)
//   getstring RAW LIMIT HEX             -> HEX READPOS
//   angle8|angle16 FLOATBITS            -> HEX
//   entity FORCE OLD NEW                -> HEX BITPOS
//   getentity OLD STREAM                -> STATE
//   player OLD NEW                      -> HEX BITPOS
//   getplayer OLD STREAM                -> STATE
//   usercmd KEY OLD NEW                 -> HEX BITPOS
//   getusercmd KEY OLD STREAM           -> CMD
//   pack OFFSET MAXSIZE HEX             -> HEX | refused
//   unpack OFFSET MAXSIZE HEX           -> HEX
//   netchan SIDE OUTSEQ JPORT HEX       -> PACKET,PACKET,...
//   netrecv SIDE MAXSIZE PACKET,...     -> RESULT,...   (payload hex or "-")
//   oobtext HEX | oobpacked HEX         -> PACKET
#include <stdio.h>
#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/net_loopback.h"
#include "support/test_support.h"

static std::vector<byte> FromHex(const std::string &text)
{
    std::vector<byte> out;
    if (text == "-")
        return out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back((byte)strtoul(text.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

static std::string ToHex(const byte *data, int length)
{
    return length > 0 ? Test_Hex(data, length) : "-";
}

static void InitMsg(msg_t *msg, byte *data, int size, int raw)
{
    if (raw)
        MSG_InitBufferOutOfBand(msg, data, size);
    else
        MSG_InitBuffer(msg, data, size);
}

static void StartReading(msg_t *msg, int raw)
{
    if (raw)
        MSG_StartReadingOutOfBand(msg);
    else
        MSG_StartReading(msg);
}

// A record from hex, or null for "-".
template <typename T>
static const T *Record(const std::string &text, T *storage)
{
    if (text == "-")
        return nullptr;
    std::vector<byte> bytes = FromHex(text);
    memset(storage, 0, sizeof(T));
    memcpy(storage, bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
    return storage;
}

static std::string Answer(std::istringstream &in, const std::string &op)
{
    static byte data[70000];
    static byte work[70000];
    msg_t msg;

    if (op == "bits") {
        int raw, maxsize;
        in >> raw >> maxsize;
        InitMsg(&msg, data, maxsize, raw);
        long long w, v;
        while (in >> w >> v)
            MSG_WriteBits(&msg, (int)v, (int)w);
        return ToHex(data, msg.usedSize) + " " + std::to_string(msg.bitPos) + " " + std::to_string(msg.usedSize) +
               " " + std::to_string(msg.hasOverflowed);
    }
    if (op == "read") {
        int raw;
        std::string hex;
        in >> raw >> hex;
        std::vector<byte> bytes = FromHex(hex);
        memcpy(data, bytes.data(), bytes.size());
        InitMsg(&msg, data, (int)bytes.size(), raw);
        msg.usedSize = (int)bytes.size();
        StartReading(&msg, raw);
        std::string out;
        int w;
        while (in >> w)
            out += std::to_string(MSG_GetBits(&msg, w)) + " ";
        return out + std::to_string(msg.readPos);
    }
    if (op == "string" || op == "getstring") {
        int raw, limit;
        std::string hex;
        in >> raw >> limit >> hex;
        std::vector<byte> bytes = FromHex(hex);
        if (op == "string") {
            std::string text(bytes.begin(), bytes.end());
            InitMsg(&msg, data, sizeof(data), raw);
            if (limit == BIG_INFO_STRING)
                MSG_WriteBigInfoString(&msg, text.c_str());
            else
                MSG_WriteString(&msg, text.c_str());
            return ToHex(data, msg.usedSize);
        }
        memcpy(data, bytes.data(), bytes.size());
        InitMsg(&msg, data, (int)bytes.size(), raw);
        msg.usedSize = (int)bytes.size();
        StartReading(&msg, raw);
        const char *text = limit == BIG_INFO_STRING ? MSG_GetBigInfoString(&msg) : MSG_GetString(&msg);
        return ToHex((const byte *)text, (int)strlen(text)) + " " + std::to_string(msg.readPos);
    }
    if (op == "angle8" || op == "angle16") {
        std::string hex;
        in >> hex;
        unsigned bits = (unsigned)strtoul(hex.c_str(), nullptr, 16);
        float f;
        memcpy(&f, &bits, 4);
        InitMsg(&msg, data, 64, 0);
        if (op == "angle8")
            MSG_WriteAngle8Bit(&msg, f);
        else
            MSG_WriteAngle16Bit(&msg, f);
        return ToHex(data, msg.usedSize);
    }
    if (op == "entity") {
        int force;
        std::string a, b;
        in >> force >> a >> b;
        netEntityState_t sa, sb;
        InitMsg(&msg, data, MAX_MSGLEN, 0);
        MSG_WriteDeltaEntity(&msg, Record(a, &sa), Record(b, &sb), force);
        return ToHex(data, msg.usedSize) + " " + std::to_string(msg.bitPos);
    }
    if (op == "getentity") {
        std::string a, stream;
        in >> a >> stream;
        netEntityState_t sa, out = {};
        std::vector<byte> bytes = FromHex(stream);
        memcpy(data, bytes.data(), bytes.size());
        InitMsg(&msg, data, (int)bytes.size(), 0);
        msg.usedSize = (int)bytes.size();
        int number = MSG_GetBits(&msg, GENTITYNUM_BITS);
        MSG_GetDeltaEntity(&msg, Record(a, &sa), &out, number);
        return ToHex((const byte *)&out, sizeof(out));
    }
    if (op == "player") {
        std::string a, b;
        in >> a >> b;
        netPlayerState_t sa, sb;
        InitMsg(&msg, data, MAX_MSGLEN, 0);
        MSG_WriteDeltaPlayer(&msg, Record(a, &sa), Record(b, &sb));
        return ToHex(data, msg.usedSize) + " " + std::to_string(msg.bitPos);
    }
    if (op == "getplayer") {
        std::string a, stream;
        in >> a >> stream;
        netPlayerState_t sa, out;
        std::vector<byte> bytes = FromHex(stream);
        memcpy(data, bytes.data(), bytes.size());
        InitMsg(&msg, data, (int)bytes.size(), 0);
        msg.usedSize = (int)bytes.size();
        MSG_GetDeltaPlayer(&msg, Record(a, &sa), &out);
        return ToHex((const byte *)&out, sizeof(out));
    }
    if (op == "usercmd" || op == "getusercmd") {
        long long key;
        std::string a, b;
        in >> key >> a >> b;
        netUserCmd_t ca, cb;
        Record(a, &ca);
        if (op == "usercmd") {
            Record(b, &cb);
            InitMsg(&msg, data, MAX_MSGLEN, 0);
            MSG_WriteDeltaUserCommandKeyed(&msg, (int)key, &ca, &cb);
            return ToHex(data, msg.usedSize) + " " + std::to_string(msg.bitPos);
        }
        std::vector<byte> bytes = FromHex(b);
        memcpy(data, bytes.data(), bytes.size());
        InitMsg(&msg, data, (int)bytes.size(), 0);
        msg.usedSize = (int)bytes.size();
        netUserCmd_t out;
        MSG_GetDeltaUserCommandKeyed(&msg, (int)key, &ca, &out);
        return ToHex((const byte *)&out, sizeof(out));
    }
    if (op == "pack" || op == "unpack") {
        int offset, maxsize;
        std::string hex;
        in >> offset >> maxsize >> hex;
        std::vector<byte> bytes = FromHex(hex);
        memset(work, 0, sizeof(work));
        memcpy(work, bytes.data(), bytes.size());
        memset(&msg, 0, sizeof(msg));
        msg.buffer = work;
        msg.maxsize = maxsize;
        msg.usedSize = (int)bytes.size();
        if (op == "pack") {
            if (!Huff_PackMessage(&msg, offset))
                return "refused";
        } else {
            Huff_UnpackMessage(&msg, offset);
        }
        return ToHex(work, msg.usedSize);
    }
    if (op == "netchan") {
        int side, outSequence, jport;
        std::string hex;
        in >> side >> outSequence >> jport >> hex;
        std::vector<byte> bytes = FromHex(hex);
        static netChannel_t chan;
        Netchan_Open(side, &chan, Test_LoopbackAddress(), jport);
        chan.outSequence = outSequence;
        Cvar_SetForced("net_jport", std::to_string(jport).c_str());
        Test_DrainLoopback(side ^ 1);
        Netchan_Transmit(&chan, (int)bytes.size(), bytes.data());
        while (chan.unsentPending)
            Netchan_TransmitNextFragment(&chan);
        std::string out;
        for (auto &p : Test_DrainLoopback(side ^ 1))
            out += (out.empty() ? "" : ",") + ToHex(p.data(), (int)p.size());
        return out;
    }
    if (op == "netrecv") {
        int side, maxsize;
        std::string list;
        in >> side >> maxsize >> list;
        static netChannel_t chan;
        Netchan_Open(side, &chan, Test_LoopbackAddress(), 0);
        std::string out;
        std::stringstream packets(list);
        std::string hex;
        while (std::getline(packets, hex, ',')) {
            std::vector<byte> bytes = FromHex(hex);
            memcpy(data, bytes.data(), bytes.size());
            MSG_InitBuffer(&msg, data, maxsize);
            msg.usedSize = (int)bytes.size();
            std::string result = "-";
            if (Netchan_Receive(&chan, &msg))
                result = "+" + ToHex(data + msg.readPos, msg.usedSize - msg.readPos);
            out += (out.empty() ? "" : ",") + result;
        }
        return out;
    }
    if (op == "oobtext" || op == "oobpacked") {
        std::string hex;
        in >> hex;
        std::vector<byte> bytes = FromHex(hex);
        Test_DrainLoopback(NETSIDE_SERVER);
        if (op == "oobtext") {
            std::string text(bytes.begin(), bytes.end());
            NET_SendOutOfBandText(NETSIDE_CLIENT, Test_LoopbackAddress(), "%s", text.c_str());
        } else {
            NET_SendOutOfBandPacked(NETSIDE_CLIENT, Test_LoopbackAddress(), bytes.data(), (int)bytes.size());
        }
        auto packets = Test_DrainLoopback(NETSIDE_SERVER);
        return packets.empty() ? "none" : ToHex(packets[0].data(), (int)packets[0].size());
    }
    return "unknown";
}

int main(void)
{
    TestEngine_Init();
    Netchan_RegisterCvars(0);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::istringstream in(line);
        std::string op;
        in >> op;
        std::string answer;
        int level = Test_CatchError([&] { answer = Answer(in, op); });
        if (level != -1)
            answer = "error " + std::to_string(level);
        fputs(answer.c_str(), stdout);
        fputc('\n', stdout);
    }
    fflush(stdout);
    return 0;
}
