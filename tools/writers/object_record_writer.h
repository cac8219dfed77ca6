// Server-to-client object, effect and unit records built byte by byte, for
// tests and fuzz seeds (the record framing of game_message_writer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/game_message_writer.h"

namespace objrecwriter {

using gamemsgwriter::Bytes;

// The length prefix of an embedded stream and its bytes.
void PutEmbedded(Bytes& out, const Bytes& data);

struct ObjectCreate {
    std::int32_t key = 1;
    std::int32_t kind = 55;
    std::int32_t prototype = 0;
    std::int32_t flags = 0;
    float morph[3] = {0, 0, 0};
    std::string scriptName;
    std::string modelName = "model";
    std::string primaryTextures = "none";
    std::string secondaryTextures = "none";
    std::vector<std::string> parts;
    std::string displayName;
    std::int32_t templatePrototype = 0;
    // The object's creation stream, written raw after the header.
    Bytes state = {0, 0};
};
Bytes ObjectCreateRecord(const ObjectCreate& create);
// The update stream is written raw after the key.
Bytes ObjectUpdate(std::int32_t key, const Bytes& state);
Bytes ObjectDelete(std::int32_t key);
Bytes UnitNotice(std::int32_t key);
Bytes EffectCreate(std::int32_t key, std::int32_t classCode, const Bytes& state);
Bytes EffectUpdate(std::int32_t key, const Bytes& state);
Bytes EffectDelete(std::int32_t key);
Bytes Status(bool paused, std::int32_t sharedSight, const std::vector<std::int32_t>& known,
             std::int32_t alarm, const std::vector<std::int32_t>& team);
Bytes UnitEvent(std::int32_t key, std::int32_t code);
// The plan block is left out for kind 3.
Bytes UnitEffectEvent(std::int32_t kind, std::int32_t flag, float x, float y, std::int32_t unitKey,
                      float ticks, const Bytes& plan);
Bytes Experience(float amount);
Bytes UnitExperience(std::int32_t key, float amount);
Bytes Selection(std::uint8_t operation, std::int32_t key);

} // namespace objrecwriter
