/*
 * Gives each log channel a stream over its own CLogStreamBuf. Characters gather in a fixed put
 * area, Overflow moves them to m_line, and a flush hands the collected text to the interface and,
 * for the console channel, first to the mirror.
 */
#include "services/log_channels.h"

#include "services/interface_host.h"

std::uint32_t LogFilterMask = 0;

namespace {
std::ostream* g_consoleMirror = nullptr;
} // namespace

void SetConsoleMirror(std::ostream* mirror) {
    g_consoleMirror = mirror;
}

CLogStreamBuf::CLogStreamBuf(std::uint32_t channelBit) : m_channelBit(channelBit) {
    setp(m_putArea, m_putArea + kPutAreaSize);
}

// Returns 0 in every case, which is not eof, so the stream sees success and stays usable.
int CLogStreamBuf::Overflow(int c) {
    // A filtered channel leaves its put area as it is; once full, what it
    // writes is lost until the filter lets it through again.
    if (m_channelBit != 0 && (m_channelBit & LogFilterMask) == 0)
        return 0;
    // The character that did not fit goes after the put area's content: the 1025th of a long
    // message arrives as c, behind the 1024 stored ones.
    m_line.append(pbase(), pptr());
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        m_line.push_back(traits_type::to_char_type(c));
    setp(m_putArea, m_putArea + kPutAreaSize);
    return 0;
}

int CLogStreamBuf::Sync() {
    Overflow(traits_type::eof());
    if (!m_line.empty()) {
        if (m_channelBit == 0 && g_consoleMirror)
            g_consoleMirror->write(m_line.data(), static_cast<std::streamsize>(m_line.size())).flush();
        if (CInterfaceHost* host = GetInterfaceHost())
            host->AddConsoleLine(m_line);
    }
    m_line.clear();
    return 0;
}

CLogStreamBuf::int_type CLogStreamBuf::overflow(int_type c) {
    return Overflow(c);
}

int CLogStreamBuf::sync() {
    return Sync();
}

namespace {
CLogStreamBuf g_consoleBuf(0);
CLogStreamBuf g_aiBuf(kLogAi);
CLogStreamBuf g_eventBuf(kLogEvent);
CLogStreamBuf g_graphicsBuf(kLogGraphics);
CLogStreamBuf g_rpgBuf(kLogRpg);
CLogStreamBuf g_unitAcksBuf(kLogUnitAcks);
CLogStreamBuf g_netBuf(kLogNet);
} // namespace

// Defined after the buffers in the same file, so each buffer is constructed before the stream that
// points to it.
std::ostream ConsoleLog(&g_consoleBuf);
std::ostream AiLog(&g_aiBuf);
std::ostream EventLog(&g_eventBuf);
std::ostream GraphicsLog(&g_graphicsBuf);
std::ostream RpgLog(&g_rpgBuf);
std::ostream UnitAcksLog(&g_unitAcksBuf);
std::ostream NetLog(&g_netBuf);
