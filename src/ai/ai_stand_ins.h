// The member of the AI map that later work fills in: the stimulus map. It keeps
// the calls the map makes so that the map's behaviour around it can be checked.
#pragma once

class CAIMap;

class CStimulusMap {
public:
    void Init(CAIMap* map, float worldWidth, float worldHeight) {
        map_ = map;
        worldWidth_ = worldWidth;
        worldHeight_ = worldHeight;
    }
    float GetWorldWidth() const { return worldWidth_; }
    float GetWorldHeight() const { return worldHeight_; }

private:
    CAIMap* map_ = nullptr;
    float worldWidth_ = 0.0f;
    float worldHeight_ = 0.0f;
};
