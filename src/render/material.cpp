#include "render/material.h"

CMaterial::CMaterial() {
    Init();
}

CMaterial::~CMaterial() = default;

int CMaterial::Init() {
    name_ = "none";
    description_.diffuse[3] = 1.0f;
    textureName_ = "none";
    secondTextureName_ = "none";
    textureWord_ = 0;
    secondTextureWord_ = 0;
    records_.clear();
    return 1;
}
