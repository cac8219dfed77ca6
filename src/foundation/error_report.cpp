/*
 * Turns a printf-style message, with or without a DirectX result code, into one bounded text and
 * either hands it to a replaceable fatal handler or stores it in an exception. The default handler
 * leads into the message box code, which asks an installed host to save the cursor and flip to the
 * desktop, shows the box, then has the cursor restored. A failed flip is itself reported as fatal,
 * so reporting and box code can call each other; a flag stops that at one nested level. The
 * handler, host, caption and two re-entry flags are file-wide state. Host and caption should be
 * set before the first box that needs them.
 */
#include "foundation/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Null means no host, and then PrepareBox and FinishBox do nothing. The pointer is only borrowed:
// nothing here deletes it.
CMessageBoxHost* g_host = nullptr;
// The string is built on first use rather than at program start, so a box shown while other static
// objects are still being constructed finds a valid caption. It is empty until
// SetMessageBoxCaption is called.
std::string& Caption() {
    static std::string caption;
    return caption;
}
// Set while the report of a failed flip is on its way: its box must not try
// the flip again.
bool g_flipFailed = false;
// True while the out-of-memory box is being prepared and shown. OnOutOfMemory tests it so that an
// allocation failing inside that work goes straight to std::bad_alloc instead of opening another
// box.
bool g_inOutOfMemory = false;

// ShowMessageBox may not come back: if the flip to the desktop fails, the nested flip report shows
// its own box and exits from there, and the text given here is never displayed.
[[noreturn]] void DefaultFatalHandler(const std::string& text) {
    ShowMessageBox(text.c_str(), MessageBoxIcon::Error);
    std::exit(-1);
}

// Deliver calls this without a null test, so it must always point at a function. SetFatalHandler
// keeps that true by putting the default in place of null.
FatalHandler g_fatalHandler = DefaultFatalHandler;

// Uses up the argument list, so the caller must not read from args again and still has to call
// va_end itself. The result is a copy and does not depend on the format or the arguments
// afterwards.
std::string FormatV(const char* format, va_list args) {
    char buffer[kMaxReportLength + 1];
    // At most kMaxReportLength characters are written plus the terminating zero, which is why the
    // buffer is one larger than the limit. A text of 2000 characters comes out as its first 1023.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// Puts the code and its description behind the message. With message "Lock" and result 0x887601AE
// the text starts "Lock (0x887601AE) Access to this surface is being refused".
std::string WithResultText(const std::string& message, DisplayResult result) {
    char buffer[kMaxReportLength + 1];
    // The precision .8 pads the code with zeros to eight digits, so 1 prints as 0x00000001. When
    // the whole is too long the end is cut, so the description is lost before the code, and the
    // code before the message.
    std::snprintf(buffer, sizeof buffer, "%s (0x%.8X) %s", message.c_str(), static_cast<unsigned>(result),
                  GetDirectXErrorText(result));
    return buffer;
}

// Both report functions end here. An exception from the handler passes through to whoever called
// the report, while the exit below covers a handler that simply returns, which the FatalHandler
// type itself cannot rule out.
[[noreturn]] void Deliver(const std::string& text) {
    g_fatalHandler(text);
    // A handler that returns breaks its contract; never go on after a fatal error.
    std::exit(-1);
}

// Clears the flip-failure mark however its report ends (tests throw).
struct FlipFailureScope {
    // Plain true and false are enough, with no earlier value to keep: while the flag is set
    // PrepareBox returns before the flip, so a second scope cannot start inside the first.
    FlipFailureScope() { g_flipFailed = true; }
    // Runs only when an exception unwinds the stack. std::exit does not destroy local objects, so
    // on the default path the flag stays set until the process ends.
    ~FlipFailureScope() { g_flipFailed = false; }
};

// The steps before a box: keep the cursor, make the desktop visible.
void PrepareBox() {
    // Without a host there is no cursor to keep and no display to flip, and the box is shown
    // directly.
    if (!g_host)
        return;
    // Comes before the flag test so that the nested box of a failed flip also saves the cursor,
    // matching the RestoreCursor its own FinishBox will call.
    g_host->SaveCursor();
    if (g_flipFailed)
        return;
    const DisplayResult result = g_host->FlipToDesktop();
    // Only the high bit counts, so a nonzero result such as 1 is no failure and the box goes
    // ahead.
    if (IsFailure(result)) {
        // Must exist before the report starts. With the default handler the report runs through
        // ShowMessageBox back into PrepareBox; without the flag that call would flip again, fail
        // again and report again without end.
        FlipFailureScope scope;
        // Does not return, so the box that was being prepared is never shown.
        ReportDirectXError(result, "Can't flip to GDI surface.\n");
    }
}

// Counterpart of PrepareBox, to be called once the box has closed. It gives back only the cursor;
// the flip to the desktop is not undone here.
void FinishBox() {
    if (g_host)
        g_host->RestoreCursor();
}

// One row of the lookup table. The text points at a string that lives as long as the program, so
// it can be handed out without copying or freeing.
struct ErrorText {
    DisplayResult code;
    const char* text;
};

// Builds a full result code from its low part. D(430) is 0x88760000 + 0x1AE = 0x887601AE. The base
// has the high bit set, so the codes built this way in the table count as failures for IsFailure.
constexpr DisplayResult D(DisplayResult n) {
    return 0x88760000u + n;
}

// Shared by two rows of the table, 0x8007000E and D(380), so that both codes read the same.
const char kOutOfMemoryText[] = "DirectDraw does not have enough memory to perform the operation.\n";

// The descriptions of the display, 3D and input results the game can meet.
constexpr ErrorText kErrorTexts[] = {
    {0, "No error.\n"},
    {0x80004001u, "Action not supported.\n"},
    {0x80004005u, "Generic failure.\n"},
    {0x80070005u, "Another application has a higher priority level, preventing this call from succeeding.\n"},
    {0x8007000Cu, "The operation cannot be performed unless the device is acquired.\n"},
    {0x8007000Eu, kOutOfMemoryText},
    {0x80070015u, "This object has not been initialized.\n"},
    {0x8007001Eu, "Access to the input device has been lost. It must be re-acquired.\n"},
    {0x80070057u, "One or more of the parameters passed to the method are incorrect.\n"},
    {D(5), "This object is already initialized.\n"},
    {D(10), "This surface can not be attached to the requested surface.\n"},
    {D(20), "This surface can not be detached from the requested surface.\n"},
    {D(40), "Support is currently not available.\n"},
    {D(55), "An exception was encountered while performing the requested operation.\n"},
    {D(90), "Height of rectangle provided is not a multiple of required alignment.\n"},
    {D(95), "Unable to match primary surface creation request with existing primary surface.\n"},
    {D(100), "One or more of the caps bits passed to the callback are incorrect.\n"},
    {D(110), "DirectDraw does not support the provided clip list.\n"},
    {D(120), "DirectDraw does not support the requested mode.\n"},
    {D(130), "DirectDraw received a pointer that was an invalid DirectDraw object.\n"},
    {D(145), "The pixel format was invalid as specified.\n"},
    {D(150), "The rectangle provided was invalid.\n"},
    {D(160), "The operation could not be carried out because one or more surfaces are locked.\n"},
    {D(170), "There is no 3D present.\n"},
    {D(180),
     "The operation could not be carried out because there is no alpha acceleration hardware present or "
     "available.\n"},
    {D(205), "No clip list is available.\n"},
    {D(210),
     "The operation could not be carried out because there is no color conversion hardware present or "
     "available.\n"},
    {D(212),
     "A create function was called without the DirectDraw object's SetCooperativeLevel being called.\n"},
    {D(215), "The surface does not currently have a color key.\n"},
    {D(220),
     "The operation could not be carried out because there is no hardware support of the destination color "
     "key.\n"},
    {D(225),
     "The operation requires the application to have exclusive mode but the application does not have "
     "exclusive mode.\n"},
    {D(230), "Flipping visible surfaces is not supported.\n"},
    {D(240), "There is no GDI present.\n"},
    {D(250),
     "The operation could not be carried out because there is no mirroring hardware present or available.\n"},
    {D(255), "The requested item was not found.\n"},
    {D(260),
     "The operation could not be carried out because there is no overlay hardware present or available.\n"},
    {D(280),
     "The operation could not be carried out because there is no appropriate raster operation hardware "
     "present or available.\n"},
    {D(290),
     "The operation could not be carried out because there is no rotation hardware present or available.\n"},
    {D(310), "The operation could not be carried out because there is no hardware support for stretching.\n"},
    {D(316), "The surface is not in a 4-bit color palette and the requested operation requires a 4-bit color "
             "palette.\n"},
    {D(317),
     "The surface is not in a 4-bit color index palette and the requested operation requires a 4-bit color "
     "index palette.\n"},
    {D(320), "The surface is not in 8-bit color mode and the requested operation requires 8-bit color.\n"},
    {D(330), "The operation could not be carried out because there is no texture mapping hardware present or "
             "available.\n"},
    {D(335), "The operation could not be carried out because there is no hardware support for vertical blank "
             "synchronized operations.\n"},
    {D(340),
     "The operation could not be carried out because there is no hardware support for z-buffer blitting.\n"},
    {D(350),
     "Overlay surfaces could not be z-layered based on their blit order because the hardware does not "
     "support z-layering of overlays.\n"},
    {D(360), "The hardware needed for the requested operation has already been allocated.\n"},
    {D(380), kOutOfMemoryText},
    {D(382), "The hardware does not support clipped overlays.\n"},
    {D(384), "Only one color key can be active at one time for overlays.\n"},
    {D(387),
     "Access to this palette is being refused because the palette is already locked by another thread.\n"},
    {D(400), "No source color key was specified for this operation.\n"},
    {D(410), "This surface is already attached to the surface it is being attached to.\n"},
    {D(420), "This surface is already a dependency of the surface it is being made a dependency of.\n"},
    {D(430),
     "Access to this surface is being refused because the surface is already locked by another thread.\n"},
    {D(440), "Access to the surface is refused because the surface is obscured.\n"},
    {D(450), "Access to this surface is being refused because the surface memory is gone; the surface object "
             "representing it should have Restore called on it.\n"},
    {D(460), "The requested surface is not attached.\n"},
    {D(470), "The height requested by DirectDraw is too large.\n"},
    {D(480),
     "The size requested by DirectDraw is too large, although the individual height and width are valid.\n"},
    {D(490), "The width requested by DirectDraw is too large.\n"},
    {D(510), "The FOURCC format requested is not supported by DirectDraw.\n"},
    {D(520), "The bitmask in the pixel format requested is not supported by DirectDraw.\n"},
    {D(537), "A vertical blank is in progress.\n"},
    {D(540), "The previous blit operation that is transferring information to or from this surface is "
             "incomplete.\n"},
    {D(560), "The rectangle provided was not horizontally aligned on a required boundary.\n"},
    {D(561), "The GUID passed to the DirectDrawCreate function is not a valid DirectDraw driver identifier\n"
             "Probably you have a wrong driver\n"},
    {D(562), "A DirectDraw object representing this driver has already been created for this process.\n"},
    {D(563), "A hardware-only DirectDraw object creation was attempted but the driver did not support any "
             "hardware.\n"},
    {D(564), "This process has already created a primary surface.\n"},
    {D(565), "Software emulation is not available.\n"},
    {D(566), "The region passed to the clipper's GetClipList is too small.\n"},
    {D(567),
     "An attempt was made to set a clip list for a clipper object that is already monitoring a window.\n"},
    {D(568), "No clipper object is attached to the surface object.\n"},
    {D(569),
     "Clipper notification requires a window, or no window has previously been set as the cooperative "
     "level window.\n"},
    {D(570),
     "The window used by the DirectDraw cooperative level has been subclassed, which prevents DirectDraw "
     "from restoring state.\n"},
    {D(571),
     "The cooperative level window has already been set; it cannot be reset while the process has surfaces "
     "or palettes created.\n"},
    {D(572), "No palette object is attached to this surface.\n"},
    {D(573), "There is no hardware support for 16 or 256 color palettes.\n"},
    {D(574), "A clipper object is attached to the source surface passed into a BltFast call.\n"},
    {D(575), "There is no blitter hardware present or available.\n"},
    {D(576), "There is no DirectDraw raster operation hardware present or available.\n"},
    {D(577), "GetOverlayPosition was called on a hidden overlay.\n"},
    {D(578),
     "GetOverlayPosition was called on an overlay that UpdateOverlay has never been called on to establish "
     "a destination.\n"},
    {D(579), "The position of the overlay on the destination is no longer legal for that destination.\n"},
    {D(580), "An overlay member was called for a non-overlay surface.\n"},
    {D(581), "An attempt was made to set the cooperative level when it was already set to exclusive.\n"},
    {D(582), "An attempt has been made to flip a surface that is not flippable.\n"},
    {D(583), "Primary and 3D surfaces, or surfaces that are implicitly created, cannot be duplicated.\n"},
    {D(584),
     "The surface was not locked: an attempt was made to unlock a surface that was not locked at all, or "
     "not by this process.\n"},
    {D(585), "Windows cannot create any more device contexts.\n"},
    {D(586), "No device context was ever created for this surface.\n"},
    {D(587), "This surface cannot be restored because it was created in a different mode.\n"},
    {D(588), "This surface cannot be restored because it is an implicitly created surface.\n"},
    {D(589), "The surface being used is not a palette-based surface.\n"},
    {D(591),
     "The operation could not be carried out because there is no mipmap texture mapping hardware present or "
     "available.\n"},
    {D(630),
     "An attempt was made to allocate non-local video memory from a device that does not support non-local "
     "video memory.\n"},
    {D(700), "D3DERR_BADMAJORVERSION\n"},
    {D(701), "D3DERR_BADMINORVERSION\n"},
    {D(710), "D3DERR_EXECUTE_CREATE_FAILED\n"},
    {D(711), "D3DERR_EXECUTE_DESTROY_FAILED\n"},
    {D(712), "D3DERR_EXECUTE_LOCK_FAILED\n"},
    {D(713), "D3DERR_EXECUTE_UNLOCK_FAILED\n"},
    {D(714), "D3DERR_EXECUTE_LOCKED\n"},
    {D(715), "D3DERR_EXECUTE_NOT_LOCKED\n"},
    {D(716), "D3DERR_EXECUTE_FAILED\n"},
    {D(717), "D3DERR_EXECUTE_CLIPPED_FAILED\n"},
    {D(720), "D3DERR_TEXTURE_NO_SUPPORT\n"},
    {D(721), "D3DERR_TEXTURE_CREATE_FAILED\n"},
    {D(722), "D3DERR_TEXTURE_DESTROY_FAILED\n"},
    {D(723), "D3DERR_TEXTURE_LOCK_FAILED\n"},
    {D(724), "D3DERR_TEXTURE_UNLOCK_FAILED\n"},
    {D(725), "D3DERR_TEXTURE_LOAD_FAILED\n"},
    {D(727), "D3DERR_TEXTURELOCKED\n"},
    {D(728), "D3DERR_TEXTURE_NOT_LOCKED\n"},
    {D(730), "D3DERR_MATRIX_CREATE_FAILED\n"},
    {D(731), "D3DERR_MATRIX_DESTROY_FAILED\n"},
    {D(732), "D3DERR_MATRIX_SETDATA_FAILED\n"},
    {D(734), "D3DERR_SETVIEWPORTDATA_FAILED\n"},
    {D(736), "D3DERR_INVALIDPRIMITIVETYPE\n"},
    {D(737), "D3DERR_INVALIDVERTEXTYPE\n"},
    {D(739), "D3DERR_INVALIDRAMPTEXTURE\n"},
    {D(740), "D3DERR_MATERIAL_CREATE_FAILED\n"},
    {D(741), "D3DERR_MATERIAL_DESTROY_FAILED\n"},
    {D(742), "D3DERR_MATERIAL_SETDATA_FAILED\n"},
    {D(746), "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY\n"},
    {D(747), "The requested surface is not in video memory.\n"},
    {D(750), "D3DERR_LIGHT_SET_FAILED\n"},
    {D(760), "Previous scene has not been completed\nCall EndScene() first!\n"},
    {D(761),
     "Attempts to call rendering methods when a scene is not in progress!\nCall BeginScene() first.\n"},
    {D(762), "D3DERR_SCENE_BEGIN_FAILED\n"},
    {D(763), "D3DERR_SCENE_END_FAILED\n"},
    {D(773), "The viewport parameters have not been set.\n"},
    {D(774), "D3DERR_VIEWPORTHASNODEVICE\n"},
    {D(2060), "The requested operation could not be completed because the vertex buffer is optimized.\n"},
    {D(2061), "The vertex buffer could not be created.\n"},
    {D(2062), "The requested operation could not be completed because the vertex buffer is locked.\n"},
    {D(2063), "The vertex buffer could not be unlocked.\n"},
    {D(2070), "D3DERR_ZBUFFER_NOTPRESENT\n"},
    {D(2072), "D3DERR_WRONGTEXTUREFORMAT\n"},
    {D(2073), "D3DERR_UNSUPPORTEDCOLOROPERATION\n"},
    {D(2074), "D3DERR_UNSUPPORTEDCOLORARG\n"},
    {D(2075), "D3DERR_UNSUPPORTEDALPHAOPERATION\n"},
    {D(2076), "D3DERR_UNSUPPORTEDALPHAARG\n"},
    {D(2077), "D3DERR_TOOMANYOPERATIONS\n"},
    {D(2078), "D3DERR_CONFLICTINGTEXTUREFILTER\n"},
    {D(2079), "D3DERR_UNSUPPORTEDFACTORVALUE\n"},
    {D(2082), "D3DERR_UNSUPPORTEDTEXTUREFILTER\n"},
    {D(2086), "D3DERR_CONFLICTINGTEXTUREPALETTE\n"},
};

// The build stops unless the number of rows matches, which catches a row lost or added by
// accident. Change the number together with the table. Repeated codes are not detected.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 149);

} // namespace

// Passing the returned pointer back in later puts the earlier handler in place again, which is how
// a test can install ThrowingFatalHandler for a while.
FatalHandler SetFatalHandler(FatalHandler handler) {
    FatalHandler previous = g_fatalHandler;
    g_fatalHandler = handler ? handler : DefaultFatalHandler;
    return previous;
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    // Has to come before Deliver, which leaves by exit or by exception, so nothing after it would
    // run.
    va_end(args);
    Deliver(text);
}

void ReportDirectXError(DisplayResult result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The message is cut to kMaxReportLength here, and the combined text is cut once more in
    // WithResultText.
    const std::string message = FormatV(format, args);
    va_end(args);
    Deliver(WithResultText(message, result));
}

// Searches the rows from the top for an exact match, so their order does not matter as long as no
// code appears twice. Success codes other than 0 are not listed: 1 gives the unrecognized text.
const char* GetDirectXErrorText(DisplayResult result) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == result)
            return entry.text;
    // A real string rather than null, because WithResultText passes the result directly to a %s.
    return "Unrecognized error value.\n";
}

// Without MORVAITH_DEBUG_TRACE the body does nothing, but this is still an ordinary function, so
// the arguments at the call are evaluated in both builds.
void DebugTrace(const char* format, ...) {
#ifdef MORVAITH_DEBUG_TRACE
    va_list args;
    va_start(args, format);
    // Writes straight to stderr, so the length limit of the reports does not apply, and no line
    // feed is added.
    std::vfprintf(stderr, format, args);
    va_end(args);
#else
    (void)format;
#endif
}

// The exception travels out through Deliver to the code that made the report, and on the way
// clears the flip-failure mark if one is set.
void ThrowingFatalHandler(const std::string& text) {
    throw FatalReport(text);
}

// The text is formatted at construction and owned by the exception, so the arguments may be gone
// by the time it is caught.
CGameException::CGameException(const char* format, ...) {
    va_list args;
    va_start(args, format);
    message_ = FormatV(format, args);
    va_end(args);
}

// A variadic constructor cannot pass its arguments on to the base class one, so this starts from
// the protected default constructor and fills message_ itself. result_ keeps its initial 0, which
// IsFailure does not count as a failure.
CDXException::CDXException(const char* format, ...) {
    va_list args;
    va_start(args, format);
    message_ = FormatV(format, args);
    va_end(args);
}

// Keeps the raw code for GetResult as well as writing it into the text, so a catcher can test the
// code without parsing the message.
CDXException::CDXException(DisplayResult result, const char* format, ...) : result_(result) {
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    message_ = WithResultText(message, result);
}

// Ownership stays with the caller. A host must outlive its installation: put null or the previous
// host back before destroying it, since each later box calls through this pointer.
CMessageBoxHost* SetMessageBoxHost(CMessageBoxHost* host) {
    CMessageBoxHost* previous = g_host;
    g_host = host;
    return previous;
}

void SetMessageBoxCaption(const std::string& caption) {
    Caption() = caption;
}

// Refers to the stored string itself, so a later SetMessageBoxCaption changes what the caller sees
// through it. Copy it to keep the old value.
const std::string& GetMessageBoxCaption() {
    return Caption();
}

MessageBoxResult ShowMessageBox(const char* text, MessageBoxIcon icon, MessageBoxButtons buttons) {
    // May end the process or throw when the flip fails; then neither the box nor FinishBox below
    // is reached.
    PrepareBox();
    // A null text is shown as an empty one. The pressed button is held in a local so that the
    // cursor can be put back before returning.
    const MessageBoxResult pressed = ShowPlatformMessageBox(Caption(), text ? text : "", icon, buttons);
    FinishBox();
    return pressed;
}

// operator new calls its new-handler again and again until memory is found or the handler throws.
// Returning normally would therefore repeat the allocation, and with it the box, so every path
// leaves by an exception.
void OnOutOfMemory() {
    // The box itself may allocate; a failure in there must not come back here.
    if (!g_inOutOfMemory) {
        // A destructor clears the flag so that it also happens when the box throws, for example
        // when a failed flip is reported under a throwing handler. In that case the handler's
        // exception leaves instead of std::bad_alloc.
        struct Scope {
            Scope() { g_inOutOfMemory = true; }
            ~Scope() { g_inOutOfMemory = false; }
        } scope;
        PrepareBox();
        ShowPlatformMessageBox(Caption(), "Memory depleted", MessageBoxIcon::Error, MessageBoxButtons::Ok);
        FinishBox();
    }
    // Reached after the box has closed and the flag is cleared, so a later exhaustion shows the
    // box again. A nested call comes here directly, which makes the allocation inside the box
    // fail.
    throw std::bad_alloc();
}

// The result is null if no handler was installed before. Give it to std::set_new_handler to
// restore the earlier state.
std::new_handler InstallOutOfMemoryHandler() {
    return std::set_new_handler(OnOutOfMemory);
}
