/*
 * Turns the bytes of an exported scene into figures, scene objects and materials. A cursor walks
 * the image once from front to back: fixed header, mesh objects, animation-only objects,
 * materials. Each block of records is measured against the bytes left before memory is set aside
 * or bytes are taken for it. Mesh corners are then welded so that one vertex number serves
 * position and texture coordinate alike, and morph frames are reordered to match. The reader fills
 * local arrays, which replace the caller's only after the whole image has been accepted.
 */
#include "models/amf_scene.h"

#include <cstring>
#include <unordered_map>

#include "platform/raw_file.h"
#include "render/material.h"

namespace {

// A cursor over the image that refuses to read past its end.
class AmfCursor {
public:
    AmfCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - pos_; }
    std::size_t Position() const { return pos_; }

    bool Has(std::uint64_t bytes) const { return bytes <= Remaining(); }
    // True when `count` records of `recordSize` bytes each can still follow.
    bool HasRecords(std::uint64_t count, std::uint64_t recordSize) const {
        // Dividing keeps the test exact where count times size could overflow: with 100 bytes left
        // and records of 44, the quotient is 2, so two records pass and three fail. The zero test
        // guards the division.
        return recordSize == 0 || count <= Remaining() / recordSize;
    }
    // Moves the cursor without a check, so a caller must have had a yes from Has or HasRecords for
    // these bytes first. The pointer looks into the image itself and copies nothing.
    const std::uint8_t* Take(std::size_t bytes) {
        const std::uint8_t* p = data_ + pos_;
        pos_ += bytes;
        return p;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    // The widening to 32 bits comes before the shift: a plain byte promotes to int, and a top byte
    // of 0x80 or more shifted by 24 would land in its sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
float F32(const std::uint8_t* p) {
    const std::uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
Vector3 Vec(const std::uint8_t* p) {
    return Vector3{F32(p), F32(p + 4), F32(p + 8)};
}

struct ObjectHeader {
    std::uint16_t nameLength;
    std::uint16_t parentLength;
    std::uint32_t vertices;
    std::uint32_t texVertices;
    std::uint32_t faces;
    std::uint32_t groups;
    Vector3 pivot;
    std::uint32_t positionKeys;
    std::uint32_t rotationKeys;
    std::uint32_t morphWord;
};

ObjectHeader DecodeObjectHeader(const std::uint8_t* p) {
    // The offsets follow the packed layout: two 16-bit lengths, four counts up to byte 20, the
    // pivot in bytes 20 to 31 and three more words, ending at 44. The structure is filled by
    // position, so its field order has to stay in step with these arguments.
    return ObjectHeader{U16(p),      U16(p + 2),  U32(p + 4),  U32(p + 8),  U32(p + 12),
                        U32(p + 16), Vec(p + 20), U32(p + 32), U32(p + 36), U32(p + 40)};
}

struct FileFace {
    std::uint32_t position[3];
    std::uint32_t texVertex[3];
};

class SceneReader {
public:
    SceneReader(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

    bool Read(CFakeFigureArray& figures, CMaterialArray& materials, std::vector<AmfSceneObject>& objects,
              std::uint16_t& frameCount) {
        if (!in_.Has(kAmfHeaderSize))
            return Fail("The file is shorter than its header.");
        const std::uint8_t* h = in_.Take(kAmfHeaderSize);
        tagged_ = U32(h) == kAmfScaleKeyTag;
        const std::uint32_t meshCount = U32(h + 4);
        const std::uint32_t animationCount = U32(h + 8);
        const std::uint32_t materialCount = U32(h + 12);
        frameCount = U16(h + 16);

        // Every record takes at least its fixed header: counts that the bytes
        // cannot back are refused before anything is allocated for them.
        if (!in_.HasRecords(meshCount, kAmfObjectHeaderSize))
            return Fail("The file is shorter than its mesh object count says.");
        figures.reserve(meshCount);
        objects.reserve(meshCount);
        for (std::uint32_t i = 0; i < meshCount; ++i) {
            // Figure and scene object are appended as a pair, so equal indices belong to the same
            // mesh. On a failure the half-filled pair stays in these arrays, which the caller then
            // discards.
            figures.push_back(std::make_unique<CFakeFigure>());
            objects.emplace_back();
            if (!ReadObject(true, figures.back().get(), &objects.back()))
                return false;
        }
        if (!in_.HasRecords(animationCount, kAmfObjectHeaderSize))
            return Fail("The file is shorter than its animation object count says.");
        // Animation-only objects are parsed and checked but stored nowhere; the pass is needed
        // because their length varies and the materials begin right after them.
        for (std::uint32_t i = 0; i < animationCount; ++i)
            if (!ReadObject(false, nullptr, nullptr))
                return false;
        if (!in_.HasRecords(materialCount, kAmfMaterialRecordSize))
            return Fail("The file is shorter than its material count says.");
        materials.reserve(materialCount);
        for (std::uint32_t i = 0; i < materialCount; ++i) {
            materials.push_back(std::make_unique<CMaterial>());
            if (!ReadMaterial(*materials.back()))
                return false;
        }
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    // Gives false so that a caller can report and leave in one return statement. The object's name
    // is added while objectName_ holds one, and left out while it is empty.
    bool Fail(const std::string& what) {
        error_ = "ReadSceneAMF.\n " + what + "\n";
        if (!objectName_.empty())
            error_ += " Object \"" + objectName_ + "\"\n";
        return false;
    }

    bool ReadString(std::uint16_t length, std::string& out) {
        if (!in_.Has(length))
            return Fail("A name runs past the end of the file.");
        const std::uint8_t* p = in_.Take(length);
        out.assign(reinterpret_cast<const char*>(p), length);
        return true;
    }

    // Reads one object in file order, whichever kind it is: header, name, parent name, mesh lists
    // when mesh is true, keys, morph frames. With mesh false the two pointers may be null, as they
    // are used only after the early return for such objects.
    bool ReadObject(bool mesh, CFakeFigure* figure, AmfSceneObject* object) {
        objectName_.clear();
        if (!in_.Has(kAmfObjectHeaderSize))
            return Fail("An object header runs past the end of the file.");
        const ObjectHeader header = DecodeObjectHeader(in_.Take(kAmfObjectHeaderSize));
        std::string name, parent;
        if (!ReadString(header.nameLength, name) || !ReadString(header.parentLength, parent))
            return false;
        objectName_ = name;
        // A stored word of 1 means no morph frames and 3 means two, so 0 has no meaning; let
        // through, the subtraction further down would wrap to 4294967295 frames.
        if (header.morphWord == 0)
            return Fail("The morph frame count is 0.");

        std::vector<Vector3> positions;
        std::vector<FigureTexCoord> texVertices;
        std::vector<FileFace> faces;
        std::vector<AmfMaterialGroup> groups;
        if (mesh) {
            if (!in_.HasRecords(header.vertices, 12))
                return Fail("The vertices run past the end of the file.");
            positions.resize(header.vertices);
            for (Vector3& p : positions)
                p = Vec(in_.Take(12));
            if (!in_.HasRecords(header.texVertices, 12))
                return Fail("The texture vertices run past the end of the file.");
            texVertices.resize(header.texVertices);
            for (FigureTexCoord& t : texVertices) {
                const std::uint8_t* p = in_.Take(12);
                t = {F32(p), F32(p + 4)};
            }
            if (!in_.HasRecords(header.faces, kAmfFaceSize))
                return Fail("The faces run past the end of the file.");
            faces.resize(header.faces);
            for (FileFace& f : faces) {
                const std::uint8_t* p = in_.Take(kAmfFaceSize);
                for (int k = 0; k < 3; ++k) {
                    f.position[k] = U32(p + 4 * k);
                    f.texVertex[k] = U32(p + 12 + 4 * k);
                    // Checked once here so that welding can index positions and texture vertices
                    // without tests. With an empty texture list the texture numbers go unchecked,
                    // since welding then uses 0 in their place.
                    if (f.position[k] >= header.vertices)
                        return Fail("A face uses a vertex beyond the vertex list.");
                    if (header.texVertices != 0 && f.texVertex[k] >= header.texVertices)
                        return Fail("A face uses a texture vertex beyond the texture vertex list.");
                }
            }
            if (!in_.HasRecords(header.groups, kAmfGroupHeaderSize))
                return Fail("The material groups run past the end of the file.");
            groups.resize(header.groups);
            for (AmfMaterialGroup& g : groups) {
                // The count test above assumed bare 6-byte headers. Names and face lists of
                // earlier groups may have used up those bytes, so each header is tested again.
                if (!in_.Has(kAmfGroupHeaderSize))
                    return Fail("A material group runs past the end of the file.");
                const std::uint8_t* p = in_.Take(kAmfGroupHeaderSize);
                const std::uint16_t nameLength = U16(p);
                const std::uint32_t count = U32(p + 2);
                if (!ReadString(nameLength, g.name))
                    return false;
                if (!in_.HasRecords(count, 4))
                    return Fail("A material group's faces run past the end of the file.");
                g.faces.resize(count);
                for (std::uint32_t& face : g.faces) {
                    face = U32(in_.Take(4));
                    if (face >= header.faces)
                        return Fail("A material group lists a face beyond the face list.");
                }
            }
        }

        std::vector<AmfPositionKey> positionKeys;
        std::vector<AmfRotationKey> rotationKeys;
        std::vector<Vector3> scaleKeys;
        if (!in_.HasRecords(header.positionKeys, kAmfPositionKeySize))
            return Fail("The position keys run past the end of the file.");
        positionKeys.resize(header.positionKeys);
        for (AmfPositionKey& key : positionKeys) {
            const std::uint8_t* p = in_.Take(kAmfPositionKeySize);
            // Bytes 2 to 7 of the key are passed over: the frame number is a signed 16-bit value
            // at 0 and the vector starts at 8.
            key.frame = std::int16_t(U16(p));
            key.position = Vec(p + 8);
        }
        if (!in_.HasRecords(header.rotationKeys, kAmfRotationKeySize))
            return Fail("The rotation keys run past the end of the file.");
        rotationKeys.resize(header.rotationKeys);
        for (AmfRotationKey& key : rotationKeys) {
            const std::uint8_t* p = in_.Take(kAmfRotationKeySize);
            key.frame = std::int16_t(U16(p));
            key.axis = Vec(p + 8);
            key.angle = F32(p + 20);
        }
        if (tagged_) {
            // Scale keys have no count of their own; there is one for each rotation key, and its
            // first 8 bytes are skipped.
            if (!in_.HasRecords(header.rotationKeys, kAmfScaleKeySize))
                return Fail("The scale keys run past the end of the file.");
            scaleKeys.resize(header.rotationKeys);
            for (Vector3& scale : scaleKeys)
                scale = Vec(in_.Take(kAmfScaleKeySize) + 8);
        }

        const std::uint32_t morphFrames = header.morphWord - 1;
        // An animation-only object stores no vertex list, yet its morph frames are still sized by
        // the header's vertex count. With 10 vertices a frame takes 8 + 120 = 128 bytes. The
        // 64-bit product cannot overflow for a 32-bit count.
        const std::uint64_t frameBytes = kAmfMorphFrameHeaderSize + 12ull * header.vertices;
        if (!in_.HasRecords(morphFrames, frameBytes))
            return Fail("The morph frames run past the end of the file.");
        std::vector<AmfMorphFrame> frames;
        if (mesh)
            frames.resize(morphFrames);
        for (std::uint32_t i = 0; i < morphFrames; ++i) {
            const std::uint8_t* p = in_.Take(std::size_t(frameBytes));
            if (!mesh)
                continue;
            AmfMorphFrame& frame = frames[i];
            frame.frame = std::int16_t(U16(p));
            frame.positions.resize(header.vertices);
            for (std::uint32_t j = 0; j < header.vertices; ++j)
                frame.positions[j] = Vec(p + kAmfMorphFrameHeaderSize + 12ull * j);
        }
        if (!mesh)
            return true;

        // Weld the corners: one vertex per distinct (vertex, texture vertex)
        // pair. Faces in no material group are welded after the grouped ones,
        // so that every face refers to the welded list.
        std::vector<FakeFace> outFaces(faces.size());
        std::vector<bool> welded(faces.size(), false);
        std::vector<Vector3> weldedPositions;
        std::vector<FigureTexCoord> weldedTexCoords;
        std::vector<std::uint32_t> source;
        std::unordered_map<std::uint64_t, std::uint32_t> corners;
        const bool textured = header.texVertices != 0;
        // Faces with (vertex, texture vertex) corners (0,0) (1,1) (2,2) and (0,0) (2,4) (3,3) weld
        // to the numbers 0 1 2 and 0 3 4. Vertex 2 appears twice because its texture vertices
        // differ, and source becomes 0 1 2 2 3. A face listed in two groups gets the same numbers
        // both times, since its corners are found again.
        auto weldFace = [&](std::uint32_t f) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t position = faces[f].position[k];
                const std::uint32_t tex = textured ? faces[f].texVertex[k] : 0;
                // Both numbers fit side by side in 64 bits, so different pairs never share a key:
                // vertex 5 with texture vertex 2 gives 0x500000002.
                const std::uint64_t key = (std::uint64_t(position) << 32) | tex;
                auto it = corners.find(key);
                std::uint32_t number;
                if (it != corners.end()) {
                    number = it->second;
                } else {
                    // Tested before the vertex is added, so the list never grows beyond the limit;
                    // a corner already known still passes when the list is full.
                    if (weldedPositions.size() >= kMaxNodeVertices)
                        return Fail("The object has more vertices than a figure can hold.");
                    number = std::uint32_t(weldedPositions.size());
                    weldedPositions.push_back(positions[position]);
                    weldedTexCoords.push_back(textured ? texVertices[tex] : FigureTexCoord{0.0f, 0.0f});
                    source.push_back(position);
                    corners.emplace(key, number);
                }
                outFaces[f].position[k] = number;
                outFaces[f].texCoord[k] = number;
                // The normal index stays the file's vertex number, so corners split only by their
                // texture vertex still share one normal number.
                outFaces[f].normal[k] = position;
            }
            welded[f] = true;
            return true;
        };
        for (const AmfMaterialGroup& g : groups)
            for (std::uint32_t f : g.faces)
                if (!weldFace(f))
                    return false;
        for (std::uint32_t f = 0; f < faces.size(); ++f)
            if (!welded[f] && !weldFace(f))
                return false;

        for (AmfMorphFrame& frame : frames) {
            std::vector<Vector3> moved(source.size());
            // Morph frames hold one position per file vertex; source tells which one each welded
            // vertex came from, so the copies of a split vertex move together.
            for (std::size_t j = 0; j < source.size(); ++j)
                moved[j] = frame.positions[source[j]];
            frame.positions = std::move(moved);
        }

        figure->name = name;
        figure->positions = std::move(weldedPositions);
        figure->texCoords.SetSize(int(weldedTexCoords.size()));
        if (!weldedTexCoords.empty())
            std::memcpy(figure->texCoords.GetData(), weldedTexCoords.data(),
                        weldedTexCoords.size() * sizeof(FigureTexCoord));
        figure->faces = std::move(outFaces);
        figure->groups = std::move(groups);

        object->name = name;
        object->parentName = parent;
        object->pivot = header.pivot;
        object->positionKeys = std::move(positionKeys);
        object->rotationKeys = std::move(rotationKeys);
        object->scaleKeys = std::move(scaleKeys);
        object->morphFrames = std::move(frames);
        return true;
    }

    bool ReadMaterial(CMaterial& material) {
        objectName_.clear();
        if (!in_.Has(kAmfMaterialRecordSize))
            return Fail("A material record runs past the end of the file.");
        const std::uint8_t* p = in_.Take(kAmfMaterialRecordSize);
        std::string name, texture, second;
        // The lengths sit together in the record while the texts follow it in this order. Each
        // read moves the cursor, so the three cannot be swapped, and || stops at the first
        // failure.
        if (!ReadString(U16(p + 56), name) || !ReadString(U16(p + 58), texture) ||
            !ReadString(U16(p + 60), second))
            return false;
        material.SetName(name);
        material.SetTextureName(texture);
        material.SetSecondTextureName(second);
        MaterialDescription& d = material.Description();
        for (int i = 0; i < 3; ++i) {
            d.ambient[i] = F32(p + 4 * i);
            d.diffuse[i] = F32(p + 12 + 4 * i);
            d.specular[i] = F32(p + 24 + 4 * i);
        }
        d.power = F32(p + 36);
        d.diffuse[3] = F32(p + 48);
        return true;
    }

    AmfCursor in_;
    bool tagged_ = false;
    std::string objectName_;
    std::string error_;
};

} // namespace

bool ReadSceneAMF(const std::uint8_t* data, std::size_t size, CFakeFigureArray& figures,
                  CMaterialArray& materials, std::vector<AmfSceneObject>& objects, std::uint16_t& frameCount,
                  std::string& error) {
    CFakeFigureArray newFigures;
    CMaterialArray newMaterials;
    std::vector<AmfSceneObject> newObjects;
    std::uint16_t frames = 0;
    SceneReader reader(data, size);
    if (!reader.Read(newFigures, newMaterials, newObjects, frames)) {
        error = reader.Error();
        return false;
    }
    figures = std::move(newFigures);
    materials = std::move(newMaterials);
    objects = std::move(newObjects);
    frameCount = frames;
    error.clear();
    return true;
}

bool ReadSceneAMF(CRawFile& file, CFakeFigureArray& figures, CMaterialArray& materials,
                  std::vector<AmfSceneObject>& objects, std::uint16_t& frameCount, std::string& error) {
    const std::int64_t length = file.GetLength();
    if (length < 0 || !file.Seek(0)) {
        error = "ReadSceneAMF.\n The file cannot be read.\n";
        return false;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length));
    if (length > 0 && file.Read(image.data(), length) != length) {
        error = "ReadSceneAMF.\n The file cannot be read.\n";
        return false;
    }
    // An empty file reaches this call with no bytes and is refused by the header test, before the
    // data pointer is read through.
    return ReadSceneAMF(image.data(), image.size(), figures, materials, objects, frameCount, error);
}
