/*
 * Composes spells in steps: a constructor takes a fresh container from its manager, gives it a
 * prototype, adds runes and has the container work out the numbers. CreateSpell runs that whole
 * path from a descriptor text and returns a clone registered with the manager, so the container
 * can be let go. The calls must come in the order SetManager, BeginConstructSpell, AddRune,
 * FinishSpell, and SetManager drops whatever was under construction. Questions about names and
 * codes pass straight to the shared spells database.
 */
#include "gamedata/spell_manager.h"

#include "foundation/error_report.h"
#include "foundation/string_helpers.h"
#include "gamedata/database_file.h"
#include "platform/ascii.h"

// ---- constructor ----

CSpellConstructor::~CSpellConstructor() {
    // The container goes before the manager that owns it, whose last reference may be the one
    // dropped next.
    container_.Reset();
    DropManager();
}

int CSpellConstructor::Init() {
    container_.Reset();
    manager_ = nullptr;
    return 1;
}

void CSpellConstructor::Done() {
    container_.Reset();
    DropManager();
}

void CSpellConstructor::DropManager() {
    if (manager_) {
        // Counted, never handed back: managers have no pool to go to.
        CSpellManager* manager = manager_;
        // Cleared before the release, so anything the release sets off finds no manager here and a
        // repeated call does nothing.
        manager_ = nullptr;
        manager->Release();
    }
}

CSpellManager* CSpellConstructor::SetManager(CSpellManager* manager) {
    container_.Reset();
    // The new manager is counted before the old one is released; setting the same manager again
    // could otherwise drop its last reference.
    if (manager)
        manager->AddRef();
    DropManager();
    manager_ = manager;
    return manager_;
}

int CSpellConstructor::BeginConstructSpell(const SpellPrototype* prototype) {
    if (!manager_)
        ReportError("CSpellConstructor::BeginConstructSpell.\n There is no valid spell manager.\n");
    if (!prototype)
        ReportError("No valid spell prototype\n");
    // Without a new container this returns early, and a construction already held stays as it was.
    CSpellContainer* container = manager_->CreateSpellContainer();
    if (!container)
        return 0;
    container_.Attach(container);
    container->SetPrototype(prototype);
    return 1;
}

int CSpellConstructor::AddRune(const SpellRune* rune) {
    CSpellContainer* container = GetContainer();
    // CanAddRune has to refuse a null rune: CreateSpell passes one for an unknown code, and the
    // container's own AddRune treats null as a program error.
    if (!container || !container->CanAddRune(rune))
        return 0;
    container->AddRune(rune);
    container->Compose();
    return 1;
}

int CSpellConstructor::FinishSpell() {
    CSpellContainer* container = GetContainer();
    if (!manager_ || !container)
        ReportError("No valid spell manager or spell container.\n");
    // A construction without runes has not been through the Compose in AddRune, so it is composed
    // here.
    container->Compose();
    return 1;
}

// ---- manager ----

CSpellManager::CSpellManager() : descriptorConstructor_(new CSpellConstructor) {}

CSpellManager::~CSpellManager() {
    delete descriptorConstructor_;
}

CBaseObject* CSpellManager::CreateInstant(int type) {
    // The casts in CreateSpellContainer and CreateBlankSpell rely on this pairing of code and
    // class.
    switch (type) {
    case kSpellKindCode:
        return new CSpell;
    case kSpellContainerKindCode:
        return new CSpellContainer;
    default:
        return nullptr;
    }
}

CSpellContainer* CSpellManager::CreateSpellContainer() {
    return static_cast<CSpellContainer*>(RegisterInstant(kSpellContainerKindCode, -1));
}

CSpell* CSpellManager::CreateBlankSpell() {
    return static_cast<CSpell*>(RegisterInstant(kSpellKindCode, -1));
}

CSpell* CSpellManager::Clone(const CSpell& spell) {
    CSpell* copy = CreateBlankSpell();
    // The identifier is copied along with the values, so the clone has the same one as its source.
    if (copy)
        spell.CopyTo(*copy);
    return copy;
}

CSpell* CSpell::Clone(CSpellManager& manager) const {
    return manager.Clone(*this);
}

void CSpellManager::GetSpellPrototypeNames(std::vector<std::string>& names) {
    GetSpellsDatabase().GetSpellPrototypeNames(names);
}

void CSpellManager::GetRuneNames(std::vector<std::string>& names) {
    GetSpellsDatabase().GetRuneNames(names);
}

const char* CSpellManager::FindPrototypeIdentifier(const std::string& name) {
    return GetSpellsDatabase().FindPrototypeIdentifier(name);
}

const char* CSpellManager::FindRuneCode(const std::string& name) {
    return GetSpellsDatabase().FindRuneCode(name);
}

// For "fa{ ra ; et }" the brace is at 2, so the prototype is "fa"; the rest is trimmed to "ra ; et
// }", loses its brace and the space before it, and "ra ; et" is split at the semicolon.
void SplitSpellDescriptor(const std::string& descriptor, std::string& prototype,
                          std::vector<std::string>& runes) {
    runes.clear();
    const std::size_t brace = descriptor.find('{');
    if (brace == std::string::npos) {
        prototype = std::string(TrimAsciiSpace(descriptor));
        return;
    }
    prototype = std::string(TrimAsciiSpace(std::string_view(descriptor).substr(0, brace)));
    std::string_view rest = TrimAsciiSpace(std::string_view(descriptor).substr(brace + 1));
    // A missing closing brace is accepted, and several at the end are all removed.
    while (!rest.empty() && rest.back() == '}')
        rest.remove_suffix(1);
    while (!rest.empty() && IsAsciiSpace(rest.back()))
        rest.remove_suffix(1);
    SplitFields(std::string(rest).c_str(), runes, ';');
}

CSpell* CSpellManager::CreateSpell(const std::string& descriptor) {
    std::string prototypeName;
    std::vector<std::string> runeCodes;
    SplitSpellDescriptor(descriptor, prototypeName, runeCodes);

    // Descriptors come from map files, traps, items, peers' party files and
    // scripts: an unknown prototype is bad data, not a program error.
    const SpellsDatabase& db = GetSpellsDatabase();
    const SpellPrototype* prototype = db.FindSpellPrototype(prototypeName);
    if (!prototype) {
        GameDataLog("Can't begin spell construction with prototype \"" + prototypeName + "\"");
        return nullptr;
    }
    CSpellConstructor& constructor = *descriptorConstructor_;
    constructor.SetManager(this);
    if (!constructor.BeginConstructSpell(prototype)) {
        GameDataLog("Can't begin spell construction with prototype \"" + prototypeName + "\"");
        constructor.SetManager(nullptr);
        return nullptr;
    }
    for (const std::string& code : runeCodes) {
        // The splitter keeps empty fields, so "fa{ra;;et}" has one between its runes.
        if (code.empty())
            continue;
        constructor.AddRune(db.FindSpellRune(code));
    }
    constructor.FinishSpell();
    // The composed spell lives inside the container, which the next line lets go; only the clone
    // outlasts this call.
    CSpell* spell = constructor.GetContainer()->GetSpell().Clone(*this);
    // Without this the manager would keep a counted reference to itself through its own
    // constructor.
    constructor.SetManager(nullptr);
    return spell;
}
