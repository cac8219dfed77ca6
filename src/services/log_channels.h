// The log channels: global text streams whose flushed lines go to the console
// window. A filter mask decides which channels get through; the console
// channel always does. Writers end each message with a line feed and a flush.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

// Filter bits of the channels (the console channel has none).
constexpr std::uint32_t kLogAi = 1;
constexpr std::uint32_t kLogEvent = 2;
constexpr std::uint32_t kLogGraphics = 4;
constexpr std::uint32_t kLogRpg = 8;
constexpr std::uint32_t kLogUnitAcks = 16;
constexpr std::uint32_t kLogNet = 32;

// Channels whose bit is set here reach the console; 0 at start.
extern std::uint32_t LogFilterMask;

class CLogStreamBuf : public std::streambuf {
public:
    static constexpr std::size_t kPutAreaSize = 1024;

    // A channel bit of 0 is never filtered.
    explicit CLogStreamBuf(std::uint32_t channelBit);
    CLogStreamBuf(const CLogStreamBuf&) = delete;
    CLogStreamBuf& operator=(const CLogStreamBuf&) = delete;

    int Overflow(int c);
    int Sync();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    char m_putArea[kPutAreaSize];
    std::uint32_t m_channelBit;
    std::string m_line;
};

// A stream that also receives every console-channel line (test runs mirror
// the console to standard error); null for none.
void SetConsoleMirror(std::ostream* mirror);

extern std::ostream ConsoleLog;
extern std::ostream AiLog;
extern std::ostream EventLog;
extern std::ostream GraphicsLog;
extern std::ostream RpgLog;
extern std::ostream UnitAcksLog;
extern std::ostream NetLog;
