// Counted and synchronised handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "minigame/framework/exception.h"
#include "minigame/framework/handle.h"

namespace {

// Pins down when a shared handle creates, shares and destroys its object, and how the synchronised
// handle wraps that behaviour in a lock. Most helper objects report their end through a counter
// owned by the test, so releasing handles and reading the counter shows whether and when the
// object died. The cases move from copies and assignment through element addressing and checked
// access to supplied control blocks, containers and threads. The last tests look at the lock,
// including when the held object raises while being destroyed.
struct Counted {
    explicit Counted(int* d = nullptr) : destroyed(d) {}
    virtual ~Counted() {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};

// An element of 24 bytes.
struct Element24 {
    uint8_t bytes[24];
};
static_assert(sizeof(Element24) == 24);

// An object whose destructor raises.
struct Raising {
    // Destructors are noexcept by default, so without noexcept(false) this throw would end the
    // process instead of reaching a catch.
    ~Raising() noexcept(false) { throw CRuntimeException("raised"); }
};

// A supplied control block that destroys its object and counts it.
class CountingBlock : public CRefCountBase {
  public:
    CountingBlock(Counted* c, int* disposed) : CRefCountBase(c), disposed_(disposed) {}
    void Dispose() override {
        ++*disposed_;
        // The cast gives delete the real type, so the destructor runs and the Counted counter
        // moves together with disposed_.
        delete static_cast<Counted*>(object_);
    }

  private:
    int* disposed_;
};

TEST(SharedHandle, CountingAndOwnership) {
    // Self-assignment leaves the count.
    int destroyed = 0;
    CSharedHandle<Counted> h(new Counted(&destroyed), true);
    // self is h under another name, so source and target are one handle with a count of 1.
    // Releasing before adding would reach 0 and delete the object.
    CSharedHandle<Counted>& self = h;
    h = self;
    h.Assign(h);
    EXPECT_EQ(h.UseCount(), 1);
    {
        CSharedHandle<Counted> copy(h);
        EXPECT_EQ(h.UseCount(), 2);
        EXPECT_EQ(copy.Get(), h.Get());
    }
    EXPECT_EQ(h.UseCount(), 1);
    h.Release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_EQ(h.Control(), nullptr);

    // Without ownership the last release frees the block only.
    Counted kept(&destroyed);
    // kept lives on the stack, so deleting it through a handle would be an invalid delete. The
    // counter staying at 1, the value left by the first object, shows that neither release tried.
    CSharedHandle<Counted> notOwned(&kept, false);
    CSharedHandle<Counted> second = notOwned;
    notOwned.Release();
    second.Release();
    EXPECT_EQ(destroyed, 1);

    // A null object gives an empty handle without a block.
    CSharedHandle<Counted> empty(nullptr, true);
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.Control(), nullptr);
    EXPECT_EQ(empty.UseCount(), 0);

    // Assigning over a handle releases what it held.
    CSharedHandle<Counted> a(new Counted(&destroyed), true);
    CSharedHandle<Counted> b(new Counted(&destroyed), true);
    // a was the only holder of its first object, so that object dies and the counter goes from 1
    // to 2. b's object now has two holders.
    a = b;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(b.UseCount(), 2);
}

TEST(SharedHandle, ElementAddresses) {
    Element24* array = new Element24[4];
    CSharedHandle<Element24> h;
    h.Adopt(array, true, 4, true, nullptr);
    h.SetIndex(1);
    // At counts from the handle's own index: (1 + 2) * 24 = 72 bytes. Get stays at index 1, which
    // is 24 bytes in.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.At(2)), reinterpret_cast<uint8_t*>(array) + 72);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h.Get()), reinterpret_cast<uint8_t*>(array) + 24);
    EXPECT_EQ(h.ElementSize(), 24);

    // An uncounted handle gives base whatever its index.
    Element24 plain[2];
    CSharedHandle<Element24> uncounted;
    uncounted.Adopt(plain, false, 0, false, nullptr);
    uncounted.SetIndex(5);
    EXPECT_EQ(uncounted.Control(), nullptr);
    EXPECT_EQ(uncounted.Get(), plain);
    EXPECT_EQ(uncounted.At(3), plain);
}

TEST(SharedHandle, GuardedAccessRaises) {
    struct Case {
        bool nullBase;
        int index;
        bool counted;
        int expect; // 0 element, 1 index out of bounds, 2 null pointer
    };
    // The counted array has three elements, so 0 and 2 pass while 3 and -1 raise. An uncounted
    // handle raises even at index 0, and a null base is reported as such even when the index is 3.
    const Case cases[] = {
        {false, 0, true, 0},  {false, 2, true, 0}, {false, 3, true, 1}, {false, -1, true, 1},
        {false, 0, false, 1}, {true, 3, true, 2},  {true, 0, false, 2},
    };
    Element24* array = new Element24[3];
    CSharedHandle<Element24> owner;
    owner.Adopt(array, true, 3, true, nullptr);
    for (const Case& c : cases) {
        CSharedHandle<Element24> h;
        if (c.counted)
            h = owner;
        else
            h.Adopt(array, false, 0, false, nullptr);
        if (c.nullBase) h.Adopt(nullptr, false, 0, false, nullptr);
        h.SetIndex(c.index);
        int got = 0;
        try {
            // If GetOrThrow raises, the comparison is abandoned and a catch sets got, so 0 means
            // that it returned normally.
            EXPECT_EQ(h.GetOrThrow(), array + c.index);
        } catch (const CIndexOutOfBoundsException&) {
            got = 1;
        } catch (const CNullPointerException&) {
            got = 2;
        }
        EXPECT_EQ(got, c.expect) << c.index << " " << c.nullBase << " " << c.counted;
    }
}

TEST(SharedHandle, ArrayBlockDestroysEveryElement) {
    static int destroyed;
    // A local struct cannot use the test's automatic variables, so the counter is static. It keeps
    // its value if the test is repeated in one process and has to be set back here.
    destroyed = 0;
    struct Item {
        ~Item() { ++destroyed; }
        int pad = 0;
    };
    CSharedHandle<Item> h;
    h.Adopt(new Item[5], true, 5, true, nullptr);
    CSharedHandle<Item> copy = h;
    h.Release();
    EXPECT_EQ(destroyed, 0);
    copy.Release();
    EXPECT_EQ(destroyed, 5);
}

TEST(SharedHandle, SuppliedBlocks) {
    int destroyed = 0, disposed = 0;
    // AdoptTexture refuses a supplied block without ownership and changes nothing.
    Counted* c = new Counted(&destroyed);
    CountingBlock* block = new CountingBlock(c, &disposed);
    CSharedHandle<Counted> h;
    try {
        h.AdoptTexture(c, false, block);
        FAIL() << "no exception";
    } catch (const CSyntaxException& e) {
        EXPECT_EQ(e.GetMessageText(), "所有権が無いのに解体オブジェクトが指定されている");
    }
    EXPECT_EQ(h.Get(), nullptr);
    // With ownership the supplied block is used and disposes the object.
    h.AdoptTexture(c, true, block);
    EXPECT_EQ(h.UseCount(), 1);
    h.Reset();
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(destroyed, 1);
    // Reset with an object adopts it as owned.
    h.Reset(new Counted(&destroyed));
    h.Reset(nullptr);
    EXPECT_EQ(destroyed, 2);
}

TEST(SharedHandle, RemovingTheLastHolderFromAVectorDestroysTheObject) {
    int destroyed = 0;
    std::vector<CSharedHandle<Counted>> group;
    {
        CSharedHandle<Counted> h(new Counted(&destroyed), true);
        group.push_back(h);
        group.push_back(CSharedHandle<Counted>(new Counted(&destroyed), true));
    }
    EXPECT_EQ(destroyed, 0);
    // erase assigns the second handle over the first and then destroys the vacated last slot. A
    // miscount in either step would take the surviving object along and give 2 instead of 1.
    group.erase(group.begin());
    EXPECT_EQ(destroyed, 1);
    group.clear();
    EXPECT_EQ(destroyed, 2);
}

TEST(SharedHandle, ConcurrentCopiesKeepTheCount) {
    int destroyed = 0;
    CSharedHandle<Counted> h(new Counted(&destroyed), true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&h] {
            // Four threads make 400000 copies and releases on one control block. Lost updates
            // would leave the final count off 1 or destroy the object early, as h itself keeps one
            // reference throughout.
            for (int i = 0; i < 100000; ++i) {
                CSharedHandle<Counted> copy(h);
                copy.Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(h.UseCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

TEST(SyncHandle, ElementsUnderTheLock) {
    Element24* array = new Element24[3];
    CSharedHandle<Element24> h;
    h.Adopt(array, true, 3, true, nullptr);
    CSyncHandle<Element24> sync(h);
    // sync shares the array, so it outlives this release. From here sync is the only holder.
    h.Release();
    EXPECT_EQ(sync.LockedElementAt(0), array);
    EXPECT_EQ(sync.ElementAt(2), array + 2);
    // A count of 0 shows that both accessors gave back the entries they took.
    EXPECT_EQ(sync.Lock().RecursionCount(), 0);
    sync.Reset();
    EXPECT_EQ(sync.LockedElementAt(0), nullptr);
}

TEST(SyncHandle, ARaisingResetStillDestroysTheLockAndPassesTheException) {
    const int live = CCriticalSection::LiveCount();
    // Raw storage lets the test run the destructor itself inside the try. An automatic object
    // would be destroyed again at the end of the scope.
    alignas(CSyncHandle<Raising>) unsigned char storage[sizeof(CSyncHandle<Raising>)];
    auto* sync = new (storage) CSyncHandle<Raising>(new Raising, true);
    EXPECT_EQ(CCriticalSection::LiveCount(), live + 1);
    try {
        sync->~CSyncHandle<Raising>();
        FAIL() << "no exception";
    } catch (const CRuntimeException& e) {
        EXPECT_EQ(e.GetMessageText(), "raised");
    }
    EXPECT_EQ(CCriticalSection::LiveCount(), live);
}

} // namespace
