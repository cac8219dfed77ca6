// The program's hash tables: buckets of chains kept in ascending key order,
// the bucket of a key being its hash modulo the bucket count. Integer keys
// hash to themselves; text keys through TextKeyHash, a fixed function of
// ours. A walk therefore visits the nodes in an order that depends only on
// the keys and the bucket count, never on the order they were entered in or
// on where they lie in memory.
//
// A walk (HashTableIterator) may remove the node it last returned; any other
// change of the table during a walk is a program error that debug builds
// report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error_report.h"

// 32-bit FNV-1a over the bytes of the text.
std::uint32_t TextKeyHash(std::string_view text);

template <class Key> struct HashKeyTraits;

template <> struct HashKeyTraits<std::uint32_t> {
    static std::uint32_t Hash(std::uint32_t key) { return key; }
};

template <> struct HashKeyTraits<std::int32_t> {
    static std::uint32_t Hash(std::int32_t key) { return static_cast<std::uint32_t>(key); }
};

template <> struct HashKeyTraits<std::string> {
    static std::uint32_t Hash(const std::string& key) { return TextKeyHash(key); }
};

template <class Key, class Value> class HashTableIterator;

template <class Key, class Value> class CHashTable {
public:
    static constexpr std::size_t kDefaultBuckets = 64;

    explicit CHashTable(std::size_t buckets = kDefaultBuckets) : buckets_(buckets ? buckets : 1) {}

    std::size_t GetBucketCount() const { return buckets_.size(); }
    std::size_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    std::size_t BucketOf(const Key& key) const { return HashKeyTraits<Key>::Hash(key) % buckets_.size(); }

    // Enters the value under the key, replacing the value of a key already present.
    void Set(const Key& key, Value value) {
        Chain& chain = buckets_[BucketOf(key)];
        auto it = LowerBound(chain, key);
        if (it != chain.end() && it->key == key) {
            it->value = std::move(value);
        } else {
            chain.insert(it, Node{key, std::move(value)});
            ++count_;
        }
        NoteChange(false, key);
    }
    // The value under the key, or null. Valid until the table changes.
    Value* Find(const Key& key) {
        Chain& chain = buckets_[BucketOf(key)];
        auto it = LowerBound(chain, key);
        return it != chain.end() && it->key == key ? &it->value : nullptr;
    }
    const Value* Find(const Key& key) const { return const_cast<CHashTable*>(this)->Find(key); }
    // True when the key was present.
    bool Remove(const Key& key) {
        Chain& chain = buckets_[BucketOf(key)];
        auto it = LowerBound(chain, key);
        if (it == chain.end() || !(it->key == key))
            return false;
        chain.erase(it);
        --count_;
        NoteChange(true, key);
        return true;
    }
    // Destroys every node; the buckets stay.
    void Clear() {
        for (Chain& chain : buckets_)
            chain.clear();
        count_ = 0;
        NoteChange(false, Key{});
    }

private:
    friend class HashTableIterator<Key, Value>;
    struct Node {
        Key key;
        Value value;
    };
    using Chain = std::vector<Node>;

    static typename Chain::iterator LowerBound(Chain& chain, const Key& key) {
        return std::lower_bound(chain.begin(), chain.end(), key,
                                [](const Node& node, const Key& k) { return node.key < k; });
    }
    void NoteChange(bool removal, const Key& key) {
        ++changes_;
        lastChangeWasRemoval_ = removal;
        lastChangedKey_ = key;
    }

    std::vector<Chain> buckets_;
    std::size_t count_ = 0;
    // What debug builds need to tell an allowed change during a walk from others.
    std::uint64_t changes_ = 0;
    bool lastChangeWasRemoval_ = false;
    Key lastChangedKey_{};
};

// Walks a table bucket by bucket, each chain in ascending key order. The
// iterator remembers the key it last returned rather than its node, so the
// walk goes on correctly when that node is removed.
template <class Key, class Value> class HashTableIterator {
public:
    using Table = CHashTable<Key, Value>;

    // The value of the first node, or null for an empty table.
    Value* First(Table& table) {
        table_ = &table;
        changes_ = table.changes_;
        return Seek(0, nullptr);
    }
    // The value of the node after the one last returned, or null at the end.
    Value* Next() {
        if (!table_ || !hasCurrent_)
            return nullptr;
#ifndef NDEBUG
        if (table_->changes_ != changes_) {
            const bool allowed = table_->changes_ == changes_ + 1 && table_->lastChangeWasRemoval_ &&
                                 table_->lastChangedKey_ == currentKey_;
            if (!allowed)
                ReportError("HashTableIterator::Next.\nThe table changed during the walk.\n");
        }
#endif
        changes_ = table_->changes_;
        return Seek(bucket_, &currentKey_);
    }
    // Forgets the walk, so a walk cut short leaves nothing behind.
    void Reset() {
        table_ = nullptr;
        hasCurrent_ = false;
        bucket_ = 0;
    }
    // The key of the node last returned; only meaningful after a non-null answer.
    const Key& GetKey() const {
        return currentKey_;
    }

private:
    // The first node at or after `bucket` whose key, in that bucket, is above `after`.
    Value* Seek(std::size_t bucket, const Key* after) {
        auto& buckets = table_->buckets_;
        for (std::size_t b = bucket; b < buckets.size(); ++b) {
            auto& chain = buckets[b];
            auto it = chain.begin();
            if (after && b == bucket)
                it = std::upper_bound(chain.begin(), chain.end(), *after,
                                      [](const Key& k, const auto& node) { return k < node.key; });
            if (it != chain.end()) {
                bucket_ = b;
                currentKey_ = it->key;
                hasCurrent_ = true;
                return &it->value;
            }
        }
        hasCurrent_ = false;
        return nullptr;
    }

    Table* table_ = nullptr;
    std::size_t bucket_ = 0;
    Key currentKey_{};
    bool hasCurrent_ = false;
    std::uint64_t changes_ = 0;
};
