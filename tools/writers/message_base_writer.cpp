/*
 * Fills a registry file writer with sample error texts under one section and returns it for the
 * caller to use.
 */
#include "writers/message_base_writer.h"

namespace messagebasewriter {

regwriter::RegFileWriter SampleMessageBase() {
    regwriter::RegFileWriter w;
    w.AddString("SrvErrMsg", "WrongClientVersion", "Wrong client version: the server needs %d.%d.");
    w.AddString("SrvErrMsg", "ServerFull", "The server is full.");
    return w;
}

} // namespace messagebasewriter
