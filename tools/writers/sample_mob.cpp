#include "writers/sample_mob.h"

#include <filesystem>
#include <stdexcept>

#include "writers/map_archive_writer.h"
#include "writers/mob_writer.h"
#include "writers/sample_scene.h"
#include "writers/sample_zone.h"
#include "writers/zone_writer.h"

namespace writers {

// The zone's mission script: the traveller (210) dies as it starts, leaving
// a body to loot; the follower is set to walk behind the elder and
// fight beside him; two seconds after the zone's scripts start the
// wolf is sent to the ford, and a trigger says so on the console (with the
// wolf's x there) and to every player once it is there. The quest
// "fordwatch" watches the lever: the arrival raises it, a while later it
// is lowered again, and that completes the quest.
const char* const kSampleMobScript =
    "GlobalVars( Heroes : group, i : float )\n"
    "DeclareScript Arrival( )\n"
    "DeclareScript Lowering( )\n"
    "DeclareScript Storm( )\n"
    "Script Arrival(\n"
    "  if ( IsLess( DistanceUnitPoint( GetObject( 201 ), 112, 96 ), 2 ) ) then (\n"
    "    KillScript( )\n"
    "    ConsoleString( \"The wolf has reached the ford\" )\n"
    "    ConsoleFloat( GetX( GetObject( 201 ) ) )\n"
    "    SendStringEvent( 0, \"The wolf has reached the ford\" )\n"
    "    SwitchLeverState( GetObject( 302 ), 1 ) ) )\n"
    "Script Lowering(\n"
    "  if ( IsEqual( GetLeverState( GetObject( 302 ) ), 1 ) ) then (\n"
    "    KillScript( )\n"
    "    Sleep( 20 )\n"
    "    SwitchLeverState( GetObject( 302 ), 0 ) ) )\n"
    // A second player's first hero alive in the world brings a lightning bolt down
    // on the lake's far side, where the start view sees it; it stays. (The
    // console runs no script fragments in a network game.)
    "Script Storm(\n"
    "  if ( IsAlive( GetUnitOfPlayer( 1, 0 ) ) ) then (\n"
    "    KillScript( )\n"
    "    CreateLightning( 5, 40, 100, 30, 40, 100, 0, -7 ) ) )\n"
    "WorldScript(\n"
    "  KillUnit( GetObject( 210 ) )\n"
    "  UMClear( GetObject( 208 ) )\n"
    "  UMFollow( GetObject( 208 ), GetObject( 200 ) )\n"
    "  UMAg( GetObject( 208 ), 3 )\n"
    "  SetDiplomacy( 1, 2, -1 )\n"
    "  QStart( \"fordwatch\" )\n"
    "  QObjUse( \"GetObject( 302 )\", 1 )\n"
    "  QObjUse( \"GetObject( 302 )\", 0 )\n"
    "  QFinish( )\n"
    "  Arrival( )\n"
    "  Lowering( )\n"
    "  Storm( )\n"
    "  Sleep( 40 )\n"
    "  MoveToPoint( GetObject( 201 ), 112, 96 ) )\n";

ChunkFields SampleMobFile() {
    using namespace mobwriter;
    ObjectFields stone;
    stone.id = kSampleRockId;
    stone.kind = 55;
    stone.modelName = "st.rock1";
    stone.position = {kSampleRockX, kSampleRockY, 0};
    ObjectFields tree = stone;
    tree.id = 101;
    tree.kind = 53;
    tree.modelName = "tr.oak";
    tree.position = {44, 30, 0};
    tree.morph[0] = 0.6f;
    // A hut on the grass beyond the lake's right shore, in the start view;
    // like every object of the file it stands on the ground.
    ObjectFields hut = stone;
    hut.id = kSampleHutId;
    hut.kind = 54;
    hut.modelName = "bd.hut";
    hut.position = {kSampleHutX, kSampleHutY, 0};

    UnitFields villager;
    villager.object.id = 200;
    villager.object.kind = 51;
    villager.object.modelName = "unhuma";
    villager.object.side = kSampleVillagerSide;
    villager.object.position = {60, 68, 0};
    villager.object.scriptName = "elder";
    villager.unitPrototype = "Villager";
    villager.quickItems = {"potion"};
    villager.weapons = {"short sword.iron", "hunting bow.oak"};
    villager.armour = {"leather jacket.leather"};
    // A spell item, so the sample's fights include casts.
    villager.spells = {"fa"};
    BehaviourFields walk;
    walk.mode = 1;
    walk.kind = 2;
    // Two points ten metres apart: he walks east along the road towards the
    // scout's post and back, and sets off before the prowling wolf comes by.
    walk.groups = {{{60, 68, 0}, {{{70, 68, 0}, 0, 1.0f, 0}}}, {{70, 68, 0}, {{{80, 68, 0}, 1, 2.0f, 1}}}};
    villager.behaviours = {walk};

    UnitFields wolf;
    wolf.object.id = 201;
    wolf.object.kind = 52;
    wolf.object.modelName = "unwolf";
    wolf.object.side = kSampleWolfSide;
    // East of the ridge, on ground a wolf can walk.
    wolf.object.position = {106, 96, 0};
    wolf.unitPrototype = "Wolf";
    wolf.armour = {"leather jacket.leather"};
    BehaviourFields guard;
    guard.mode = 2;
    guard.range1 = 15.0f;
    guard.home = {106, 96, 0};
    guard.groups = {{{106, 96, 0}, {{{110, 96, 0}, 0, 0.0f, 0}}}};
    wolf.behaviours = {guard, BehaviourFields{}};

    // Beside the villager's walk a wolf keeps watch and hears the steps; a
    // second villager guards the well and a wolf walks a line once (loop
    // flag 0), past the guard.
    UnitFields scout = wolf;
    scout.object.id = kSampleScoutId;
    scout.object.position = {78, 74, 0};
    BehaviourFields watch;
    watch.mode = 0;
    watch.kind = 3;
    watch.home = {78, 74, 0};
    scout.behaviours = {watch};

    UnitFields warden = villager;
    warden.object.id = kSampleWardenId;
    warden.object.scriptName = "warden";
    warden.object.position = {56, 66, 0};
    warden.quickItems.clear();
    warden.spells.clear();
    BehaviourFields ward;
    ward.mode = 0;
    ward.kind = 1;
    ward.range1 = 6.0f;
    ward.home = {56, 66, 0};
    warden.behaviours = {ward};

    UnitFields prowler = wolf;
    prowler.object.id = kSampleProwlerId;
    prowler.object.position = {72, 58, 0};
    BehaviourFields prowl;
    prowl.mode = 2;
    prowl.kind = 2;
    prowl.option1 = 0;
    prowl.groups = {{{72, 58, 0}, {{{66, 60, 0}, 0, 1.0f, 0}}}, {{62, 58, 0}, {{{58, 62, 0}, 0, 2.0f, 0}}}};
    prowler.behaviours = {prowl};

    // Behind the warden a healer keeps watch with a healing spell item, an
    // archer with only a bow keeps her distance from what she shoots, and a
    // villager walks behind the elder (the mission script makes him follow).
    UnitFields healer = warden;
    healer.object.id = kSampleHealerId;
    healer.object.scriptName = "healer";
    healer.object.position = {54, 64, 0};
    healer.weapons = {"short sword.iron"};
    healer.spells = {kSampleHealingSpell};
    BehaviourFields tend = ward;
    tend.home = {54, 64, 0};
    healer.behaviours = {tend};

    UnitFields archer = warden;
    archer.object.id = kSampleArcherId;
    archer.object.scriptName = "archer";
    archer.object.position = {62, 70, 0};
    archer.weapons = {"hunting bow.oak"};
    BehaviourFields post;
    post.mode = 0;
    post.kind = 3;
    post.home = {62, 70, 0};
    archer.behaviours = {post};

    UnitFields follower = warden;
    follower.object.id = kSampleFollowerId;
    follower.object.scriptName = "follower";
    follower.object.position = {58, 64, 0};
    BehaviourFields stay = ward;
    stay.home = {58, 64, 0};
    follower.behaviours = {stay};

    // Far from the others, in the zone's south-west corner: a wolf of a side
    // of its own that only stands there, for a hero to tame, and a traveller
    // of the heroes' side with his sword and purse whom the mission script
    // kills at once, for a hero to loot (a player's unit acts only on
    // bodies of its own side or that it sees, and no unit sees a body).
    UnitFields animal = wolf;
    animal.object.id = kSampleAnimalId;
    animal.object.side = kSampleAnimalSide;
    animal.object.position = {kSampleAnimalX, kSampleAnimalY, 0};
    animal.armour.clear();
    BehaviourFields rest;
    rest.mode = 0;
    rest.kind = 1;
    rest.range1 = 2.0f;
    rest.home = animal.object.position;
    animal.behaviours = {rest};

    UnitFields traveller = warden;
    traveller.object.id = kSampleBodyId;
    traveller.object.side = kSampleTravellerSide;
    traveller.object.scriptName = "traveller";
    traveller.object.position = {kSampleBodyX, kSampleBodyY, 0};
    traveller.weapons = {"short sword.iron"};
    traveller.armour.clear();
    BehaviourFields lie = ward;
    lie.home = traveller.object.position;
    traveller.behaviours = {lie};

    // A unit that shows the sample scene instead of a unit figure.
    UnitFields well;
    well.object.id = 202;
    well.object.kind = 57;
    well.object.modelName = kSampleSceneName;
    well.object.position = {56, 60, 0};

    FireFields fire;
    fire.object.id = kSampleFireId;
    fire.object.kind = 58;
    fire.object.modelName = "st.torch";
    fire.object.position = {kSampleFireX, kSampleFireY, 0};
    fire.flameOffset = {0, 0, 0.2f};

    MagicTrapFields trap;
    trap.object.id = 301;
    trap.object.kind = 59;
    trap.object.side = kSampleWolfSide;
    trap.object.position = {90, 90, 0};
    trap.spell = "Lightning 1";
    trap.period = 0;
    trap.zones = {{90, 90, 4}};

    LeverFields lever;
    lever.object.id = 302;
    lever.object.kind = 60;
    lever.object.modelName = "lever01";
    lever.object.position = {50, 70, 0};
    lever.states = 2;

    LightFields light;
    light.id = kSampleLightId;
    // Sources are placed at their own heights, not on the ground as objects
    // are: the fire's light and smoke stand over the fire.
    light.position = {62, 60, SampleGroundHeight(62, 60) + 2};
    light.colour = {1.0f, 0.8f, 0.5f};
    SoundFields sound;
    sound.id = kSampleAmbientSoundId;
    sound.position = {30, 92, 0};
    sound.waves = {"nature\\water\\lake.wav"};
    sound.ambient = 1;
    // The well's water: a looped sound of its own beside the lake's ambient source.
    SoundFields wellWater;
    wellWater.id = kSampleLoopedSoundId;
    wellWater.position = {56, 60, 1};
    wellWater.waves = {"nature\\water\\lake.wav"};
    wellWater.nearDistance = 3;
    wellWater.farDistance = 12;
    ParticleFields smoke;
    smoke.id = 402;
    smoke.position = {62, 60, SampleGroundHeight(62, 60) + 1};
    smoke.particleType = 8193;

    RelationTable sides = DefaultRelations();
    sides[kSampleVillagerSide][kSampleWolfSide] = 2;
    sides[kSampleWolfSide][kSampleVillagerSide] = 2;
    EnvironmentFields environment;
    environment.windDirection = {1, 0, 0};
    environment.windForce = 0.3f;
    environment.timeOfDay = 9.0f;
    return File(
        {Environment(environment),
         RecordList({Object(stone), Object(tree), Object(hut), Unit(villager), Unit(wolf), Unit(scout),
                     Unit(warden), Unit(prowler), Unit(healer), Unit(archer), Unit(follower), Unit(animal),
                     Unit(traveller), Unit(well), Fire(fire), MagicTrap(trap), Lever(lever), Light(light),
                     Sound(sound), Particle(smoke), Sound(wellWater)}),
         SideTable(sides, {}), ApplyRelationsMarker(), Script(kSampleMobScript)});
}

void WriteSampleMobFile(const std::string& folder) {
    const std::string path =
        (std::filesystem::path(folder) / (std::string(kSampleZoneMap) + ".mob")).string();
    if (!WriteChunkFile(path, SampleMobFile()))
        throw std::runtime_error("cannot write " + path);
}

ChunkFields SecondZoneMobFile() {
    using namespace mobwriter;
    ObjectFields rock;
    rock.id = kSecondZoneRockId;
    rock.kind = 55;
    rock.modelName = "st.rock1";
    rock.position = {30, 40, 0};

    UnitFields wolf;
    wolf.object.id = kSecondZoneWolfId;
    wolf.object.kind = 52;
    wolf.object.modelName = "unwolf";
    wolf.object.side = kSampleWolfSide;
    wolf.object.position = {106, 96, 0};
    wolf.unitPrototype = "Wolf";
    wolf.armour = {"leather jacket.leather"};

    FireFields fire;
    fire.object.id = kSecondZoneFireId;
    fire.object.kind = 58;
    fire.object.modelName = "st.torch";
    fire.object.position = {40, 70, 0};
    fire.flameOffset = {0, 0, 0.2f};

    LeverFields lever;
    lever.object.id = kSecondZoneLeverId;
    lever.object.kind = 60;
    lever.object.modelName = "lever01";
    lever.object.position = {36, 60, 0};
    lever.states = 2;

    LightFields light;
    light.id = 410;
    light.position = {40, 70, SampleGroundHeight(40, 70) + 2};
    light.colour = {1.0f, 0.7f, 0.4f};
    SoundFields sound;
    sound.id = 411;
    sound.position = {30, 92, 0};
    sound.waves = {"nature\\water\\lake.wav"};
    sound.ambient = 1;
    ParticleFields smoke;
    smoke.id = 412;
    smoke.position = {40, 70, SampleGroundHeight(40, 70) + 1};
    smoke.particleType = 8193;

    EnvironmentFields environment;
    environment.windDirection = {0, 1, 0};
    environment.windForce = 0.1f;
    environment.timeOfDay = 20.0f;
    return File({Environment(environment),
                 RecordList({Object(rock), Unit(wolf), Fire(fire), Lever(lever), Light(light), Sound(sound),
                             Particle(smoke)}),
                 SideTable(DefaultRelations(), {}), ApplyRelationsMarker(),
                 Script("SetDiplomacy( 1, 2, -1 )\n")});
}

void WriteSecondSampleZone(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path base = std::filesystem::path(folder) / kSecondZoneMap;
    mapwriter::WriteArchive(SampleZoneArchive(), base.string() + ".mpr");
    const std::vector<std::uint8_t> emptyGraph;
    zonewriter::WriteBytes(base.string() + ".mob",
                           zonewriter::BuildObjectFile(SecondZoneMobFile(), &emptyGraph));
}

} // namespace writers
