#pragma once
// Holds one block fetched into a BlockStorage and releases it from the
// storage when the guard goes, on every path. take() hands the block on
// instead: it stays in the storage and whoever took it releases it.
//
// A guard never outlives the storage's contents: a file that closes clears
// its storage, so guards live within one operation on the file.

#include <norvia/mimap/RawBlock.h>

#include <utility>

namespace norvia::mimap {

template <class Block>
class BlockGuard
{
public:
    BlockGuard() = default;
    // An empty guard when block is null (a failed fetch releases nothing).
    BlockGuard(BlockStorage &owner, Block *held) : storage(held ? &owner : nullptr), block(held) {}
    ~BlockGuard() { reset(); }
    BlockGuard(const BlockGuard &) = delete;
    BlockGuard &operator=(const BlockGuard &) = delete;
    BlockGuard(BlockGuard &&other) noexcept
        : storage(std::exchange(other.storage, nullptr)), block(std::exchange(other.block, nullptr))
    {
    }
    BlockGuard &operator=(BlockGuard &&other) noexcept
    {
        if (this != &other) {
            reset();
            storage = std::exchange(other.storage, nullptr);
            block = std::exchange(other.block, nullptr);
        }
        return *this;
    }

    Block *get() const { return block; }
    Block *operator->() const { return block; }
    Block &operator*() const { return *block; }
    explicit operator bool() const { return block != nullptr; }

    // The block leaves the guard but stays in the storage.
    Block *take()
    {
        storage = nullptr;
        return std::exchange(block, nullptr);
    }
    void reset()
    {
        if (block)
            storage->release(block);
        storage = nullptr;
        block = nullptr;
    }

private:
    BlockStorage *storage = nullptr;
    Block *block = nullptr;
};

} // namespace norvia::mimap
