/*
 * Turns script text into blocks of commands and writes or reads the program, compiled and running,
 * as a stream. LoadText notes the current sizes, then Compile runs the macro pass and the
 * tokenizer and parses the tokens by recursive descent; a failure cuts the program back to those
 * sizes. The parsers return 1 or 0, consume tokens_ from one shared position and leave the reason
 * in error_. The stream loaders fill local records, check them and swap them in at the end, so a
 * refused stream leaves the program as it was. globalsEpoch_ rises when globals_ may have moved.
 */
#include "script/script.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "foundation/stream.h"
#include "platform/raw_file.h"
#include "script/keyword_table.h"
#include "script/script_world.h"
#include "services/log_channels.h"

namespace {

// Both tables are indexed by the type codes 1 to 4; slot 0 is filler, so a kind of 0 can mean that
// none was found.
constexpr const char* kTypeNames[] = {"", "float", "string", "object", "group"};
constexpr const char* kTypeLetters[] = {"", "f", "s", "o", "g"};
constexpr std::size_t kMaxErrorText = 1023;

std::int32_t IdOf(const SSCToken& token) {
    return token.id;
}

int TypeOfLetter(char letter) {
    switch (letter) {
    case 'f':
        return kTypeFloat;
    case 's':
        return kTypeString;
    case 'g':
        return kTypeGroup;
    default:
        return kTypeObject; // 'o' and the loop counter 'O'
    }
}

// The fixed format reads no exponent and from_chars takes no leading plus sign. A number too large
// for a float comes back as an error and also gives 0.
float ReadNumber(std::string_view text) {
    // Locale-independent; a lone "-" or "." reads as 0.
    float value = 0.0f;
    const char* first = text.data();
    const char* last = first + text.size();
    auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        value = 0.0f;
    return value;
}

} // namespace

// Sizes are enough to undo a compile because compiling only appends. Sections are counted per
// script, as a text may add sections to a script that an earlier text declared. The globals are
// counted by type code, with slot 0 unused.
struct CScript::Snapshot {
    std::size_t blocks = 0;
    std::size_t worldBlocks = 0;
    std::size_t scripts = 0;
    std::vector<std::size_t> sectionCounts;
    std::size_t globals[5] = {0, 0, 0, 0, 0};
};

CScript::CScript() {
    Reset();
}

CScript::~CScript() = default;

// Sources go first, while the lists still hold the effects that the world must remove. The epoch
// rises before globals_ is cleared, as slots looked up earlier no longer count. Threads, instances
// and scripts are emptied before the blocks they point to.
void CScript::Reset() {
    RemoveSources();
    counterA_ = counterB_ = -2;
    threads_.clear();
    instances_.clear();
    areas_.clear();
    loopDepth_ = 0;
    tempObjects_.clear();
    tempGroups_.clear();
    ++globalsEpoch_;
    scripts_.clear();
    scriptIndex_.clear();
    globals_.Clear();
    blocks_.clear();
    worldBlocks_.clear();
    ready_ = 0;
    textCount_ = 0;
    error_ = {"Unknown error", 0, 0};
}

// Returns 0, the failure result of the parsers, so that they can report and leave in one
// statement. Text past 1023 characters is cut.
int CScript::SetError(std::int32_t line, std::int32_t code, const std::string& text) {
    error_.text = text.substr(0, kMaxErrorText);
    error_.code = code;
    error_.line = line;
    return 0;
}

// Numbers run from 1 in order of creation and are what streams store for a block, so blocks may be
// removed only from the end of the list.
CScriptBlock* CScript::AddBlock() {
    blocks_.push_back(std::make_unique<CScriptBlock>());
    blocks_.back()->number = static_cast<std::int32_t>(blocks_.size());
    return blocks_.back().get();
}

// The top bit marks a world block: the first is 0x80000001, which is negative as a signed number
// and so tells FindBlock which list to search.
CScriptBlock* CScript::AddWorldBlock() {
    worldBlocks_.push_back(std::make_unique<CScriptBlock>());
    worldBlocks_.back()->number =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(worldBlocks_.size()) | 0x80000000u);
    return worldBlocks_.back().get();
}

CScriptBlock* CScript::FindBlock(std::int32_t number) const {
    const auto& list = number < 0 ? worldBlocks_ : blocks_;
    for (const auto& block : list)
        if (block->number == number)
            return block.get();
    return nullptr;
}

int CScript::ScriptIndexOf(std::string_view name) const {
    auto it = scriptIndex_.find(std::string(name));
    return it == scriptIndex_.end() ? -1 : it->second;
}

// The index is the size before the push. emplace keeps an existing entry, so a repeated name still
// leads to the script added first.
void CScript::AddScript(const SSCScript& script) {
    scriptIndex_.emplace(script.name, static_cast<int>(scripts_.size()));
    scripts_.push_back(script);
}

void CScript::RebuildScriptIndex() {
    scriptIndex_.clear();
    for (std::size_t i = 0; i < scripts_.size(); ++i)
        scriptIndex_.emplace(scripts_[i].name, static_cast<int>(i));
}

// A private name that is not found is tried again without its prefix: for "!2!Patrol" the second
// mark is at 2 and the rest from 3 is "Patrol". A later text can thus reach a script declared by
// the first one.
int CScript::FindScript(const std::string& name) const {
    int index = ScriptIndexOf(name);
    if (index >= 0)
        return index;
    if (!name.empty() && name[0] == '!') {
        std::size_t second = name.find('!', 1);
        if (second != std::string::npos)
            return FindScript(name.substr(second + 1));
    }
    return -1;
}

// textCount_ is the number of texts compiled so far. The first text keeps plain names; in the
// third, "Door" becomes "!2!Door", which keeps names of different texts apart.
std::string CScript::MangleName(std::string_view name) const {
    if (textCount_ <= 0)
        return std::string(name);
    return "!" + std::to_string(textCount_) + "!" + std::string(name);
}

// The new thread goes to the front of the list. A null block is ignored, and at the limit the
// request is logged and dropped, so callers get no sign of failure.
void CScript::StartThread(CScriptBlock* block) {
    if (!block)
        return;
    if (threads_.size() >= kMaxThreads) {
        ConsoleLog << "Script thread limit of " << kMaxThreads << " reached: thread not started" << std::endl;
        return;
    }
    threads_.emplace_front();
    threads_.front().block = block;
}

CScriptGroup* CScript::FindGlobalGroup(const std::string& name) {
    // Only the plain name: a later text's private "!n!" copies are not meant.
    if (name.empty() || name.find('!') != std::string::npos)
        return nullptr;
    int index = globals_.IndexOf(kTypeGroup, name);
    // The address lies inside globals_ and must not be kept past a change of globalsEpoch_.
    return index < 0 ? nullptr : &globals_.groups[static_cast<std::size_t>(index)];
}

// ---- transactional compile ----

CScript::Snapshot CScript::TakeSnapshot() const {
    Snapshot s;
    s.blocks = blocks_.size();
    s.worldBlocks = worldBlocks_.size();
    s.scripts = scripts_.size();
    for (const SSCScript& script : scripts_)
        s.sectionCounts.push_back(script.sections.size());
    for (int k = kTypeFloat; k <= kTypeGroup; ++k)
        s.globals[k] = globals_.Count(k);
    return s;
}

// Undoes a compile that has only appended since the snapshot. Sections are cut before blocks_
// shrinks, so no script is left with a section that points to a freed block. The name index is
// built anew, as it still lists the removed scripts.
void CScript::RestoreSnapshot(const Snapshot& s) {
    scripts_.resize(s.scripts);
    RebuildScriptIndex();
    for (std::size_t i = 0; i < s.scripts; ++i)
        scripts_[i].sections.resize(s.sectionCounts[i]);
    ++globalsEpoch_;
    globals_.Truncate(s.globals[kTypeFloat], s.globals[kTypeString], s.globals[kTypeObject],
                      s.globals[kTypeGroup]);
    blocks_.resize(s.blocks);
    worldBlocks_.resize(s.worldBlocks);
}

int CScript::LoadText(std::string text, int start) {
    // Texts are C strings: the first NUL ends one.
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    Snapshot snapshot = TakeSnapshot();
    // Compile starts a thread as one of its last steps, after parsing has succeeded, so the
    // rollback never frees a block that a new thread uses.
    int result = Compile(text, start);
    tokens_ = SSCTokenList();
    if (!result)
        RestoreSnapshot(snapshot);
    return result;
}

// Compiles to learn whether the text is valid and then takes back what it added, also on success.
// Start is 0, so no thread begins, and the earlier error, counters and depth return.
int CScript::DryCompile(std::string text) {
    Snapshot snapshot = TakeSnapshot();
    const SSCError error = error_;
    const int ready = ready_, textCount = textCount_, depth = depth_;
    const std::uint32_t epoch = globalsEpoch_;
    const int result = Compile(text, 0);
    tokens_ = SSCTokenList();
    // Must be worked out before the rollback, which brings the counts back to the snapshot.
    bool globalsGrew = false;
    for (int k = kTypeFloat; k <= kTypeGroup; ++k)
        globalsGrew = globalsGrew || globals_.Count(k) != snapshot.globals[k];
    RestoreSnapshot(snapshot);
    error_ = error;
    ready_ = ready;
    textCount_ = textCount;
    depth_ = depth;
    // Globals that grew may have moved; otherwise slots into them are still good.
    if (!globalsGrew)
        globalsEpoch_ = epoch;
    return result;
}

int CScript::LoadFile(const std::string& path) {
    std::string text;
    if (!ReadTextFile(path, text))
        return SetError(0, 17, "Unable to read file \"" + path + "\"");
    return LoadText(std::move(text), 1);
}

bool ReadTextFile(const std::string& path, std::string& text) {
    // The result is emptied first and filled only at the end, so a failed read leaves it empty.
    text.clear();
    CRawFile file;
    if (!file.Open(path.c_str(), CRawFile::Mode::Read))
        return false;
    const std::int64_t length = file.GetLength();
    std::string raw;
    char buffer[2047];
    for (;;) {
        std::int64_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    // A read that stops short of the length (a folder, an I/O error) fails.
    if (length < 0 || static_cast<std::int64_t>(raw.size()) < length)
        return false;
    text = TextFileContent(raw);
    return true;
}

// Keeps what lies before the first NUL and drops a carriage return only when a line feed follows:
// "a\r\nb\rc" becomes "a\nb\rc".
std::string TextFileContent(std::string_view raw) {
    std::size_t nul = raw.find('\0');
    if (nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text.push_back(raw[i]);
    }
    return text;
}

// ---- the parsers ----

bool CScript::NextToken(SSCToken& token, bool reportEnd) {
    // With reportEnd false the end shows only in the result and error_ stays untouched. The
    // position moves on with each token taken; the parsers never step back.
    if (tokens_.AtEnd()) {
        if (reportEnd)
            SetError(tokens_.LastLine(), 1, "Unexpected end of file");
        return false;
    }
    token = tokens_.At(tokens_.position++);
    return true;
}

int CScript::ExpectToken(std::int32_t id) {
    SSCToken token;
    if (!NextToken(token))
        return 0;
    if (IdOf(token) != id)
        return SetError(token.line, 2, "Wrong lexeme " + std::string(token.text));
    return 1;
}

// Reads the text as a row of WorldScript, Script, DeclareScript and GlobalVars parts. Names must
// be known before use, since each part is parsed in one pass with no second look. ready_ and
// textCount_ change only on success, and the name prefix is therefore the same throughout a text.
int CScript::Compile(std::string& text, int start) {
    error_ = {"No errors found", 0, 0};
    if (!RunMacroPass(text, error_))
        return 0;
    if (!TokenizeText(std::move(text), tokens_, error_))
        return 0;
    depth_ = 0;
    CScriptBlock* worldBlock = nullptr;
    SSCScript scratch;
    while (!tokens_.AtEnd()) {
        const SSCToken keyword = tokens_.At(tokens_.position++);
        switch (IdOf(keyword)) {
        case kTokenWorldScript:
            if (!ExpectToken(kTokenOpen))
                return 0;
            if (worldBlock)
                return SetError(keyword.line, 14, "Only one WorldScript() per file allowed");
            // The pointer outlasts later additions because the list holds each block through a
            // unique_ptr. The world script has no parameters, so its names are looked up among the
            // globals.
            worldBlock = AddWorldBlock();
            if (!LoadStatements(*worldBlock, nullptr))
                return 0;
            break;
        case kTokenScript: {
            scratch.Reset();
            SSCToken name;
            if (!NextToken(name))
                return 0;
            scratch.name = MangleName(name.text);
            if (!ExpectToken(kTokenOpen))
                return 0;
            int found = FindScript(scratch.name);
            if (found >= 0) {
                // A script declared before takes its sections straight in the first parentheses,
                // without repeating the parameters. LoadSections adds blocks but no scripts, so
                // this reference into scripts_ stays valid.
                SSCScript& declared = scripts_[static_cast<std::size_t>(found)];
                if (!declared.sections.empty())
                    return SetError(name.line, 16, "Multiple declaration of script " + declared.name);
                if (!LoadSections(declared))
                    return 0;
            } else {
                if (!LoadDeclarations(scratch, false) || !ExpectToken(kTokenOpen) || !LoadSections(scratch))
                    return 0;
                // The script is added after its body is parsed, so a body can name its own script
                // only when a DeclareScript came first.
                AddScript(scratch);
            }
            break;
        }
        case kTokenDeclareScript: {
            scratch.Reset();
            SSCToken name;
            if (!NextToken(name))
                return 0;
            scratch.name = MangleName(name.text);
            // FindScript also tries the plain name, so a later text cannot declare a script under
            // a name that the first text took.
            if (FindScript(scratch.name) >= 0)
                return SetError(name.line, 15, "Duplicate script " + std::string(name.text));
            if (!ExpectToken(kTokenOpen) || !LoadDeclarations(scratch, false))
                return 0;
            AddScript(scratch);
            break;
        }
        case kTokenGlobalVars:
            if (!ExpectToken(kTokenOpen))
                return 0;
            scratch.Reset();
            if (!LoadDeclarations(scratch, true))
                return 0;
            scratch.parameters.ResetValues();
            globals_.Append(scratch.parameters);
            ++globalsEpoch_;
            break;
        default:
            return SetError(keyword.line, 3, "Unexpected '" + std::string(keyword.text) + "'");
        }
    }
    if (worldBlock && start)
        StartThread(worldBlock);
    ready_ = 1;
    ++textCount_;
    return 1;
}

// Reads name : type pairs up to the closing parenthesis; an empty list is accepted. The opening
// one has been consumed by the caller. Declare refuses a name used before and is given the
// signature, whose letters later check the arguments of script calls.
int CScript::LoadDeclarations(SSCScript& target, bool privateNames) {
    for (int pair = 0;; ++pair) {
        SSCToken token;
        if (!NextToken(token))
            return 0;
        if (IdOf(token) == kTokenClose)
            return 1;
        SSCToken name = token;
        if (pair > 0) {
            if (IdOf(token) != kTokenComma)
                return SetError(token.line, 4, "Expected , or ) after variable");
            if (!NextToken(name))
                return 0;
        }
        if (!ExpectToken(kTokenColon))
            return 0;
        const std::string stored = privateNames ? MangleName(name.text) : std::string(name.text);
        SSCToken typeWord;
        if (!NextToken(typeWord))
            return 0;
        int kind = 0;
        for (int k = kTypeFloat; k <= kTypeGroup; ++k)
            if (typeWord.text == kTypeNames[k])
                kind = k;
        if (kind == 0)
            return SetError(typeWord.line, 12, "Unknown parameter type");
        if (!target.parameters.Declare(stored, kind, &target.signature))
            return SetError(name.line, 13, "Duplicate variable name " + stored);
    }
}

// Reads if ( conditions ) then ( statements ) until the parenthesis that closes the script, at
// least once. A section joins the script when both of its blocks are complete; blocks from a
// section that failed are left for the rollback to remove.
int CScript::LoadSections(SSCScript& script) {
    for (;;) {
        SSCToken token;
        if (!NextToken(token))
            return 0;
        const std::int32_t id = IdOf(token);
        if (id == kTokenClose) {
            if (script.sections.empty())
                return SetError(token.line, 11,
                                "In script " + script.name + " should be at least one condtion");
            return 1;
        }
        if (id != kTokenIf)
            return SetError(token.line, 10, "expected if section");
        if (!NextToken(token))
            return 0;
        if (IdOf(token) != kTokenOpen)
            return SetError(token.line, 4, "If section, ( expected");
        SSCSection section;
        section.conditionBlock = AddBlock();
        if (!LoadConditions(*section.conditionBlock, &script.parameters))
            return 0;
        if (!NextToken(token))
            return 0;
        if (IdOf(token) != kTokenThen)
            return SetError(token.line, 4, "then expected after if");
        if (!NextToken(token))
            return 0;
        if (IdOf(token) != kTokenOpen)
            return SetError(token.line, 4, "Expected ( after then");
        section.statementBlock = AddBlock();
        if (!LoadStatements(*section.statementBlock, &script.parameters))
            return 0;
        script.sections.push_back(section);
    }
}

// Conditions follow one another with no comma. Each must be a function with a float result, and
// its node goes into the block in text order.
int CScript::LoadConditions(CScriptBlock& block, const CScriptVarSet* parameters) {
    block.commands.clear();
    for (;;) {
        SSCToken token;
        if (!NextToken(token))
            return 0;
        const std::int32_t id = IdOf(token);
        if (id == kTokenClose)
            return 1;
        const char* signature = FindFunctionSignature(id, kTypeFloat);
        if (!signature)
            return SetError(token.line, 9, "Function returning float expected");
        SSCCmd node;
        if (!LoadFunction(node, id, parameters, signature, false, false))
            return 0;
        block.commands.push_back(std::move(node));
    }
}

// A word is tried as a command, then as a script, then as a global to assign to, so a command name
// hides the other two. No separator stands between statements.
int CScript::LoadStatements(CScriptBlock& block, const CScriptVarSet* parameters) {
    block.commands.clear();
    for (;;) {
        SSCToken token;
        if (!NextToken(token))
            return 0;
        const std::int32_t id = IdOf(token);
        if (id == kTokenClose)
            return 1;
        if (const char* letters = FindCommandParameters(id)) {
            SSCCmd node;
            if (!LoadFunction(node, id, parameters, letters, false, false))
                return 0;
            if (id == kCommandFor || id == kCommandForIf) {
                SSCToken open;
                if (!NextToken(open))
                    return 0;
                if (IdOf(open) != kTokenOpen)
                    return SetError(open.line, 2, "Wrong lexeme " + std::string(open.text));
                // depth_ is shared by loop bodies here and nested calls in LoadArgument, so the
                // limit bounds the recursion of both together.
                if (depth_ >= kMaxNesting)
                    return SetError(token.line, kErrorLimit, "Nesting too deep");
                node.body = AddBlock();
                ++depth_;
                // The body gets no parameters, so names inside a loop lead to globals and not to
                // the script's own parameters. depth_ goes down before the result is tested, which
                // keeps it right on failure too.
                int ok = LoadStatements(*node.body, nullptr);
                --depth_;
                if (!ok)
                    return 0;
            }
            block.commands.push_back(std::move(node));
            continue;
        }
        const std::string privateName = MangleName(token.text);
        // The first script in declaration order under either name.
        int script = ScriptIndexOf(token.text);
        int privateScript = ScriptIndexOf(privateName);
        if (privateScript >= 0 && (script < 0 || privateScript < script))
            script = privateScript;
        if (script >= 0) {
            const std::string signature = scripts_[static_cast<std::size_t>(script)].signature;
            const std::string stored = scripts_[static_cast<std::size_t>(script)].name;
            SSCCmd node;
            if (!LoadFunction(node, kNodeScriptCall, parameters, signature.c_str(), false, true))
                return 0;
            // Slot 0 of floats and strings was reserved by the scriptCall flag, so index and name
            // do not touch the arguments, which start at 1. A float holds such an index exactly up
            // to 16777216.
            node.floats[0] = static_cast<float>(script);
            node.strings[0] = stored == token.text ? std::string(token.text) : privateName;
            block.commands.push_back(std::move(node));
            continue;
        }
        std::string global;
        if (globals_.Contains(token.text))
            global = std::string(token.text);
        else if (globals_.Contains(privateName))
            global = privateName;
        if (!global.empty()) {
            SSCCmd node;
            if (!LoadAssignOperator(node, parameters, global))
                return 0;
            block.commands.push_back(std::move(node));
            continue;
        }
        return SetError(token.line, 3, "Unexpected token '" + std::string(token.text) + "'");
    }
}

int CScript::FindGlobal(int kind, std::string_view name) const {
    int index = globals_.IndexOf(kind, name);
    if (index < 0)
        index = globals_.IndexOf(kind, MangleName(name));
    return index;
}

// Fills one argument, trying in turn a literal, a parameter of the script, a global and a nested
// function call. The order decides which one a shared name means: a parameter hides a global. slot
// counts within the list of the argument's own type.
int CScript::LoadArgument(SSCCmd& node, char letter, const SSCToken& arg, const CScriptVarSet* parameters,
                          std::size_t slot) {
    const int type = TypeOfLetter(letter);
    const std::int32_t id = IdOf(arg);
    const auto s = static_cast<std::int32_t>(slot);
    // A loop counter is settled here, before parameters are looked at, so a parameter of the same
    // name cannot serve.
    if (letter == 'O') {
        int index = FindGlobal(kTypeObject, arg.text);
        if (index < 0)
            return SetError(arg.line, 8, "Only global variables are allowed to be loop counters");
        node.globalBindings.push_back({kTypeObject, s, index});
        return 1;
    }
    if (type == kTypeFloat && id == kTokenNumber) {
        node.floats[slot] = ReadNumber(arg.text);
        return 1;
    }
    if (type == kTypeString && id == kTokenString) {
        // Cuts the quote at each end; a token of 7 characters leaves 5.
        node.strings[slot] = std::string(arg.text.substr(1, arg.text.size() - 2));
        return 1;
    }
    if (parameters) {
        int index = parameters->IndexOf(type, arg.text);
        if (index >= 0) {
            // The slot keeps its default value; the binding records the type, the slot and the
            // parameter's index in place of a value.
            node.paramBindings.push_back({type, s, index});
            return 1;
        }
    }
    int index = FindGlobal(type, arg.text);
    if (index >= 0) {
        node.globalBindings.push_back({type, s, index});
        return 1;
    }
    // The lookup uses the wanted result type, so a function with another result is refused with
    // the same message as an unknown word.
    const char* signature = FindFunctionSignature(id, type);
    if (!signature)
        return SetError(arg.line, 7, std::string("Parameter of type ") + kTypeNames[type] + " expected");
    if (depth_ >= kMaxNesting)
        return SetError(arg.line, kErrorLimit, "Nesting too deep");
    SSCCall call;
    call.type = type;
    call.slot = s;
    call.node = std::make_unique<SSCCmd>();
    ++depth_;
    int ok = LoadFunction(*call.node, id, parameters, signature, false, false);
    --depth_;
    if (!ok)
        return 0;
    node.nestedCalls.push_back(std::move(call));
    return 1;
}

// Parses the arguments against the signature letters and gives each a slot in the list of its
// type. For "off" the object takes objects[0] and the two numbers take floats[0] and floats[1].
// Slots at the front may be reserved: one float and one string for a script call, two floats for
// an assignment.
int CScript::LoadFunction(SSCCmd& node, std::int32_t id, const CScriptVarSet* parameters,
                          const char* signature, bool singleValue, bool scriptCall) {
    node.Reset();
    node.id = id;
    std::size_t next[5] = {0, 0, 0, 0, 0};
    if (scriptCall)
        next[kTypeFloat] = next[kTypeString] = 1;
    if (id == kNodeAssign)
        next[kTypeFloat] = 2;
    // Totals start from the reserved counts. An assignment of a float thus gets three floats: two
    // reserved and the value at index 2.
    std::size_t total[5] = {0, next[1], next[2], next[3], next[4]};
    for (const char* p = signature; *p; ++p)
        ++total[TypeOfLetter(*p)];
    node.floats.assign(total[kTypeFloat], 0.0f);
    node.strings.assign(total[kTypeString], std::string());
    node.objects.assign(total[kTypeObject], nullptr);
    node.groups.assign(total[kTypeGroup], nullptr);

    if (tokens_.AtEnd())
        return SetError(tokens_.LastLine(), 4, "Expected '('");
    if (singleValue) {
        SSCToken arg;
        NextToken(arg);
        const int type = TypeOfLetter(signature[0]);
        return LoadArgument(node, signature[0], arg, parameters, next[type]++);
    }
    std::size_t letter = 0;
    for (int i = 0;; ++i) {
        SSCToken token;
        if (!NextToken(token))
            return 0;
        const std::int32_t tokenId = IdOf(token);
        if (tokenId == kTokenClose) {
            if (signature[letter])
                return SetError(token.line, 5, "Not enough parameters");
            return 1;
        }
        if (i == 0 && tokenId != kTokenOpen)
            return SetError(token.line, 4, "Expected '('");
        if (i > 0 && tokenId != kTokenComma)
            return SetError(token.line, 4, "Expected ','");
        SSCToken arg;
        if (!NextToken(arg))
            return 0;
        // An empty pair of parentheses: the closing one arrives where the first argument would be.
        if (i == 0 && IdOf(arg) == kTokenClose) {
            if (signature[0])
                return SetError(arg.line, 5, "Not enough parameters");
            return 1;
        }
        if (!signature[letter])
            return SetError(arg.line, 6, "Too much parameters");
        const int type = TypeOfLetter(signature[letter]);
        if (!LoadArgument(node, signature[letter], arg, parameters, next[type]++))
            return 0;
        ++letter;
        if (tokens_.AtEnd())
            return SetError(tokens_.LastLine(), 1, "Unexpected end of file");
    }
}

// The caller has made sure that the global exists. Its type gives the one-letter signature that
// the value must match. LoadFunction resets the node, so the target is written into the two
// reserved floats afterwards.
int CScript::LoadAssignOperator(SSCCmd& node, const CScriptVarSet* parameters, const std::string& name) {
    node.Reset();
    SSCToken token;
    if (!NextToken(token))
        return 0;
    if (IdOf(token) != kTokenAssign)
        return SetError(token.line, 2, "Wrong lexeme " + std::string(token.text));
    int index = -1, kind = 0;
    globals_.Find(name, index, kind);
    if (!LoadFunction(node, kNodeAssign, parameters, kTypeLetters[kind], true, false))
        return 0;
    node.floats[0] = static_cast<float>(index);
    // Stored from 0: a float target gives 0 and a group target, code 4, gives 3.
    node.floats[1] = static_cast<float>(kind - 1);
    return 1;
}

// ---- compiled records in streams ----

void CScript::SaveCompiled(CStream& stream) const {
    // ReadRecords and LoadCompiled read these parts in the same order, so a change here must be
    // made there too. Blocks come before scripts because scripts refer to them by number.
    for (const auto* list : {&blocks_, &worldBlocks_}) {
        stream.WriteInt32(static_cast<std::int32_t>(list->size()));
        for (const auto& block : *list)
            block->Save(stream);
    }
    stream.WriteInt32(static_cast<std::int32_t>(scripts_.size()));
    for (const SSCScript& script : scripts_)
        script.Save(stream);
    globals_.Save(stream);
    stream.WriteInt32(ready_);
    stream.WriteInt32(textCount_);
}

namespace {

using BlockList = std::vector<std::unique_ptr<CScriptBlock>>;

CScriptBlock* FindIn(const BlockList& ordinary, const BlockList& world, std::int32_t number) {
    if (number == -1)
        return nullptr;
    for (const auto& block : number < 0 ? world : ordinary)
        if (block->number == number)
            return block.get();
    return nullptr;
}

// Depth of loop bodies below a statement block, with every node one the
// statement runner knows. A body that leads back to itself would recurse
// without end at run time, so a cycle fails like excessive depth.
class StatementCheck {
public:
    // Walks a block depth first and keeps in state_ how many loop levels lie below it, or -1 while
    // it is still being walked. A block that holds a loop whose body holds another gets 2, the
    // middle one 1 and the innermost 0. A block met again is judged from the stored figure and not
    // walked twice. After a false result the marks are unfinished, so the object must be given up.
    bool Statements(const CScriptBlock* block, int depth) {
        if (depth > kMaxNesting)
            return false;
        auto state = state_.find(block);
        if (state != state_.end()) {
            if (state->second < 0)
                return false; // on the current path: a cycle
            return depth + state->second <= kMaxNesting;
        }
        state_[block] = -1;
        int below = 0;
        for (const SSCCmd& node : block->commands) {
            if (!FindCommandParameters(node.id) && node.id != kNodeScriptCall && node.id != kNodeAssign)
                return false;
            if (node.id == kCommandFor || node.id == kCommandForIf) {
                if (!node.body || !Statements(node.body, depth + 1))
                    return false;
                below = std::max(below, 1 + state_[node.body]);
            }
        }
        state_[block] = below;
        return true;
    }

private:
    // Depends on unique numbers, which ReadRecords has enforced before any block is checked.
    struct Less {
        bool operator()(const CScriptBlock* a, const CScriptBlock* b) const { return a->number < b->number; }
    };
    // Keyed by block number, not by address.
    std::map<const CScriptBlock*, int, Less> state_;
};

bool ConditionsFit(const CScriptBlock* block) {
    for (const SSCCmd& node : block->commands)
        if (!FindFunctionSignature(node.id, kTypeFloat))
            return false;
    return true;
}

// A script record with its section blocks resolved.
bool ReadScriptSections(SSCRecordReader& reader, SSCScript& script, const BlockList& ordinary,
                        const BlockList& world) {
    // Section numbers pair with the script's sections by position, so those of the previous script
    // must go first.
    reader.SectionNumbers().clear();
    if (!reader.ReadScript(script))
        return false;
    for (std::size_t i = 0; i < script.sections.size(); ++i) {
        const auto& [condition, statements] = reader.SectionNumbers()[i];
        script.sections[i].conditionBlock = FindIn(ordinary, world, condition);
        script.sections[i].statementBlock = FindIn(ordinary, world, statements);
        if (!script.sections[i].conditionBlock || !script.sections[i].statementBlock)
            return false;
    }
    return true;
}

bool SectionsFit(const SSCScript& script, StatementCheck& check) {
    for (const SSCSection& section : script.sections)
        if (!ConditionsFit(section.conditionBlock) || !check.Statements(section.statementBlock, 0))
            return false;
    return true;
}

} // namespace

// Holds a program being read until it is accepted. After TakeRecords it holds the old blocks and
// scripts instead, which are freed when it goes out of scope.
struct CScript::Records {
    BlockList ordinary;
    BlockList world;
    std::vector<SSCScript> scripts;
    CScriptVarSet globals;
};

bool CScript::ReadRecords(SSCRecordReader& reader, Records& out) {
    BlockList& ordinary = out.ordinary;
    BlockList& world = out.world;
    for (BlockList* list : {&ordinary, &world}) {
        std::int32_t count = 0;
        if (!reader.ReadCount(count, 8))
            return false;
        // Every block exists before any node is read.
        for (std::int32_t i = 0; i < count; ++i)
            list->push_back(std::make_unique<CScriptBlock>());
        // Blocks are numbered by their place in their list, as AddBlock and
        // AddWorldBlock number them; any other numbering is not ours.
        std::uint32_t place = 0;
        for (auto& block : *list) {
            if (!reader.ReadBlock(*block))
                return false;
            ++place;
            const std::uint32_t expected = list == &world ? (place | 0x80000000u) : place;
            if (static_cast<std::uint32_t>(block->number) != expected)
                return false;
        }
    }
    // Bodies are stored as numbers and resolved once both lists are complete, since a loop may
    // refer to a block that comes later.
    for (const auto& fixup : reader.Bodies()) {
        fixup.node->body = FindIn(ordinary, world, fixup.number);
        if (!fixup.node->body)
            return false;
    }
    std::int32_t count = 0;
    if (!reader.ReadCount(count, 26))
        return false;
    out.scripts.resize(static_cast<std::size_t>(count));
    for (SSCScript& script : out.scripts)
        if (!ReadScriptSections(reader, script, ordinary, world))
            return false;
    if (!reader.ReadVarSet(out.globals))
        return false;

    // Each block must hold what its runner evaluates.
    StatementCheck check;
    for (const auto& block : world)
        if (!check.Statements(block.get(), 0))
            return false;
    for (const SSCScript& script : out.scripts)
        if (!SectionsFit(script, check))
            return false;
    return true;
}

// Threads and instances point into the old blocks, so they are emptied before the blocks are
// exchanged. Swapping the lists moves ownership only; the blocks keep their addresses, and
// pointers taken while reading stay good.
void CScript::TakeRecords(Records& records) {
    threads_.clear();
    instances_.clear();
    ++globalsEpoch_;
    blocks_.swap(records.ordinary);
    worldBlocks_.swap(records.world);
    scripts_.swap(records.scripts);
    RebuildScriptIndex();
    globals_ = std::move(records.globals);
}

// Also ends the running threads and instances, through TakeRecords. The counters are read and
// checked before anything is taken, because nothing is rolled back after that call.
bool CScript::LoadCompiled(CStream& stream, IObjectResolver& resolver) {
    SSCRecordReader reader(stream, resolver);
    Records records;
    if (!ReadRecords(reader, records))
        return false;
    std::int32_t ready = 0, textCount = 0;
    if (!reader.ReadInt(ready) || !reader.ReadInt(textCount))
        return false;
    if ((ready != 0 && ready != 1) || textCount < 0)
        return false;
    TakeRecords(records);
    ready_ = ready;
    textCount_ = textCount;
    return true;
}

// ---- running state in streams ----

void CScript::RemoveSources() {
    // The world is told only when there is one; the reference is dropped in either case.
    auto drop = [this](CObjectRef& effect) {
        if (effect && world_)
            world_->RemoveEffect(effect.Get());
        effect.Reset();
    };
    for (CScriptPointLight& light : lights_) {
        drop(light.effect);
        light = CScriptPointLight();
    }
    for (auto& source : particles_)
        drop(source.effect);
    for (auto& source : sounds_)
        drop(source.effect);
    for (auto& source : lightnings_)
        drop(source.effect);
    particles_.clear();
    sounds_.clear();
    lightnings_.clear();
}

namespace {

void SaveVarSet(CStream& stream, const CScriptVarSet& set) {
    set.Save(stream);
}

void WriteVelocity(CStream& stream, const float (&v)[3]) {
    for (float f : v)
        stream.WriteFloat(f);
}

// An effect key resolved to an effect of the record's class, else none.
bool ReadEffect(SSCRecordReader& reader, IObjectResolver& resolver, int classCode, CObjectRef& effect) {
    // A key that is unknown or leads to another class gives an empty effect and still counts as
    // read; only a failed read of the key returns false.
    std::int32_t key = 0;
    if (!reader.ReadInt(key))
        return false;
    CBaseObject* object = key == -1 ? nullptr : resolver.GetObjectById(key);
    effect.Attach(object && object->GetClassCode() == classCode ? object : nullptr);
    return true;
}

// Flags are stored as full integers; 0 and 1 pass and other values go to reader.Fail.
bool ReadFlag(SSCRecordReader& reader, std::int32_t& flag) {
    return reader.ReadInt(flag) && ((flag == 0 || flag == 1) || reader.Fail());
}

} // namespace

// LoadState reads back in this order. Blocks are written before the scripts, instances and threads
// that name them by number. The areas come last, as LoadState reads them only from version 87 on.
void CScript::SaveState(CStream& stream) const {
    stream.WriteInt32(static_cast<std::int32_t>(kPointLights));
    for (const CScriptPointLight& light : lights_) {
        light.effect.Save(stream);
        stream.WriteInt32(light.number);
        stream.WriteInt32(light.removeAtEnd);
        stream.WriteInt32(light.moving);
        stream.WriteInt32(light.ticksLeft);
        WriteVelocity(stream, light.velocity);
    }
    stream.WriteInt32(static_cast<std::int32_t>(particles_.size()));
    for (const auto& p : particles_) {
        p.effect.Save(stream);
        stream.WriteInt32(p.number);
        stream.WriteInt32(p.removeAtEnd);
        stream.WriteInt32(p.moving);
        stream.WriteInt32(p.ticksLeft);
        WriteVelocity(stream, p.velocity);
        stream.WriteInt32(p.lifetime);
    }
    stream.WriteInt32(static_cast<std::int32_t>(sounds_.size()));
    for (const auto& s : sounds_) {
        s.effect.Save(stream);
        stream.WriteInt32(s.number);
        stream.WriteCString(s.sound.c_str());
        WriteVelocity(stream, s.position);
        stream.WriteFloat(s.minDistance);
        stream.WriteFloat(s.maxDistance);
        stream.WriteInt32(s.randomized);
        stream.WriteFloat(s.radius);
        stream.WriteInt32(s.minDelay);
        stream.WriteInt32(s.maxDelay);
        stream.WriteInt32(s.countdown);
    }
    stream.WriteInt32(static_cast<std::int32_t>(lightnings_.size()));
    for (const auto& l : lightnings_) {
        l.effect.Save(stream);
        stream.WriteInt32(l.number);
    }
    stream.WriteInt32(counterA_);
    stream.WriteInt32(counterB_);
    for (const auto* list : {&blocks_, &worldBlocks_}) {
        stream.WriteInt32(static_cast<std::int32_t>(list->size()));
        for (const auto& block : *list)
            block->Save(stream);
    }
    stream.WriteInt32(static_cast<std::int32_t>(scripts_.size()));
    for (const SSCScript& script : scripts_)
        script.Save(stream);
    SaveVarSet(stream, globals_);
    stream.WriteInt32(static_cast<std::int32_t>(instances_.size()));
    for (const SSCScript& instance : instances_)
        instance.Save(stream);
    stream.WriteInt32(static_cast<std::int32_t>(threads_.size()));
    for (const CScriptThread& thread : threads_) {
        stream.WriteInt32(thread.block ? thread.block->number : -1);
        stream.WriteInt32(thread.pc);
        stream.WriteInt32(thread.ticks);
        stream.WriteInt32(thread.sleepStart);
        // Threads in the list never hold a kill target.
        stream.WriteInt32(-1);
        SaveVarSet(stream, thread.locals);
    }
    stream.WriteInt32(ready_);
    stream.WriteInt32(textCount_);
    stream.WriteInt32(static_cast<std::int32_t>(areas_.size()));
    for (const CScriptArea& area : areas_) {
        stream.WriteInt32(area.number);
        stream.WriteInt32(static_cast<std::int32_t>(area.shapes.size()));
        for (const CScriptArea::Shape& shape : area.shapes) {
            stream.WriteInt32(shape.kind);
            for (float v : shape.values)
                stream.WriteFloat(v);
        }
    }
}

// Reads into local lists and changes the program after the last check has passed. The counts are
// bounded before the records are read, both by the program's own limits and by the bytes left in
// the stream.
bool CScript::LoadState(CStream& stream, IObjectResolver& resolver, std::int32_t version) {
    SSCRecordReader reader(stream, resolver);
    std::int32_t count = 0;
    auto readVelocity = [&reader](float (&v)[3]) {
        return reader.ReadFloat(v[0]) && reader.ReadFloat(v[1]) && reader.ReadFloat(v[2]);
    };
    // A source count within the program's bound that the bytes left can back.
    auto readSourceCount = [&](std::int64_t recordBytes) {
        return reader.ReadCount(count, recordBytes) &&
               (static_cast<std::size_t>(count) <= kMaxSources || reader.Fail());
    };

    if (!reader.ReadInt(count) || count != static_cast<std::int32_t>(kPointLights))
        return false;
    std::vector<CScriptPointLight> lights(kPointLights);
    for (CScriptPointLight& l : lights)
        if (!ReadEffect(reader, resolver, kPointLightEffect, l.effect) || !reader.ReadInt(l.number) ||
            !ReadFlag(reader, l.removeAtEnd) || !ReadFlag(reader, l.moving) || !reader.ReadInt(l.ticksLeft) ||
            !readVelocity(l.velocity))
            return false;
    std::list<CScriptParticleSource> particles;
    if (!readSourceCount(40))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        CScriptParticleSource& p = particles.emplace_back();
        if (!ReadEffect(reader, resolver, kParticleEffect, p.effect) || !reader.ReadInt(p.number) ||
            !ReadFlag(reader, p.removeAtEnd) || !ReadFlag(reader, p.moving) || !reader.ReadInt(p.ticksLeft) ||
            !readVelocity(p.velocity) || !reader.ReadInt(p.lifetime))
            return false;
    }
    std::list<CScriptFXSource> sounds;
    if (!readSourceCount(53))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        CScriptFXSource& s = sounds.emplace_back();
        if (!ReadEffect(reader, resolver, kSoundEffect, s.effect) || !reader.ReadInt(s.number) ||
            !reader.ReadText(s.sound) || !readVelocity(s.position) || !reader.ReadFloat(s.minDistance) ||
            !reader.ReadFloat(s.maxDistance) || !ReadFlag(reader, s.randomized) || !reader.ReadFloat(s.radius) ||
            !reader.ReadInt(s.minDelay) || !reader.ReadInt(s.maxDelay) || !reader.ReadInt(s.countdown))
            return false;
    }
    std::list<CScriptLightning> lightnings;
    if (!readSourceCount(8))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        CScriptLightning& l = lightnings.emplace_back();
        if (!ReadEffect(reader, resolver, kLightningEffect, l.effect) || !reader.ReadInt(l.number))
            return false;
    }
    std::int32_t counterA = 0, counterB = 0;
    if (!reader.ReadInt(counterA) || !reader.ReadInt(counterB))
        return false;

    Records records;
    if (!ReadRecords(reader, records))
        return false;
    std::list<SSCScript> instances;
    if (!reader.ReadCount(count, 26) ||
        (static_cast<std::size_t>(count) <= kMaxInstances || reader.Fail()) == false)
        return false;
    {
        // ReadRecords has dropped its own check, so the depths are worked out again, once for all
        // the instances.
        StatementCheck check;
        for (std::int32_t i = 0; i < count; ++i) {
            SSCScript& instance = instances.emplace_back();
            if (!ReadScriptSections(reader, instance, records.ordinary, records.world) ||
                !SectionsFit(instance, check))
                return false;
            if (instance.finished != 0 && instance.finished != 1)
                return false;
        }
    }
    std::list<CScriptThread> threads;
    if (!reader.ReadCount(count, 20 + 8) || (static_cast<std::size_t>(count) <= kMaxThreads || reader.Fail()) == false)
        return false;
    {
        StatementCheck check;
        for (std::int32_t i = 0; i < count; ++i) {
            CScriptThread& thread = threads.emplace_back();
            std::int32_t number = 0, killTarget = 0;
            if (!reader.ReadInt(number) || !reader.ReadInt(thread.pc) || !reader.ReadInt(thread.ticks) ||
                !reader.ReadInt(thread.sleepStart) || !reader.ReadInt(killTarget) ||
                !reader.ReadVarSet(thread.locals))
                return false;
            thread.block = FindIn(records.ordinary, records.world, number);
            if (!thread.block || killTarget != -1 || thread.pc < 0 || thread.sleepStart < -1 ||
                !check.Statements(thread.block, 0))
                return false;
        }
    }
    std::int32_t ready = 0, textCount = 0;
    if (!reader.ReadInt(ready) || !reader.ReadInt(textCount) || (ready != 0 && ready != 1) || textCount < 0)
        return false;
    std::vector<CScriptArea> areas;
    // For a stream older than this the list stays empty, and the swap at the end clears the
    // current areas as well.
    if (version >= 87) {
        if (!reader.ReadCount(count, 8) || (static_cast<std::size_t>(count) <= kMaxAreas || reader.Fail()) == false)
            return false;
        areas.resize(static_cast<std::size_t>(count));
        for (CScriptArea& area : areas) {
            std::int32_t shapes = 0;
            if (!reader.ReadInt(area.number) || !reader.ReadCount(shapes, 20) ||
                static_cast<std::size_t>(shapes) > kMaxAreaShapes)
                return false;
            area.shapes.resize(static_cast<std::size_t>(shapes));
            for (CScriptArea::Shape& shape : area.shapes) {
                if (!reader.ReadInt(shape.kind) || (shape.kind != 0 && shape.kind != 1))
                    return false;
                for (float& v : shape.values)
                    if (!reader.ReadFloat(v))
                        return false;
            }
        }
    }

    // Everything read: the old state goes, effects included.
    RemoveSources();
    // TakeRecords empties threads_ and instances_, so the lists just read may be swapped in only
    // after it.
    TakeRecords(records);
    for (std::size_t i = 0; i < kPointLights; ++i)
        lights_[i] = std::move(lights[i]);
    particles_.swap(particles);
    sounds_.swap(sounds);
    lightnings_.swap(lightnings);
    counterA_ = counterA;
    counterB_ = counterB;
    instances_.swap(instances);
    threads_.swap(threads);
    areas_.swap(areas);
    ready_ = ready;
    textCount_ = textCount;
    // Loop depth and temporary results are not part of the stream and start fresh.
    loopDepth_ = 0;
    tempObjects_.clear();
    tempGroups_.clear();
    return true;
}
