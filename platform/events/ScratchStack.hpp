#pragma once
// Working buffers that input and event delivery reuse from one call to the next, so that a steady
// frame does not allocate. A listener may dispatch again (or run a frame) while its own call still
// walks its buffers, so there is one set per nesting level. Main thread only, like the display list.
#include <cstddef>
#include <deque>

namespace fw {

// `T` needs a default constructor and clear(). Each T has its own stack.
template <class T>
class ScratchStack {
public:
    // The buffers of the next free level, for as long as the Use lives. They come empty and are
    // emptied again on the way out (keeping their capacity), so that nothing they hold outlives
    // the dispatch.
    class Use {
    public:
        Use() : _stack(instance()), _item(_stack.enter()) {}
        ~Use() {
            // Emptying may run destructors that dispatch: they get the next level, not this one.
            _item.clear();
            --_stack._depth;
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        T& operator*() const { return _item; }
        T* operator->() const { return &_item; }

    private:
        ScratchStack& _stack;
        T& _item;
    };

private:
    // Never destroyed: objects destroyed at exit may still dispatch.
    static ScratchStack& instance() {
        static ScratchStack* stack = new ScratchStack;
        return *stack;
    }
    // A deque keeps the levels in place while a nested dispatch adds a deeper one.
    T& enter() {
        if (_depth == _levels.size()) _levels.emplace_back();
        return _levels[_depth++];
    }

    std::deque<T> _levels;
    std::size_t _depth = 0;
};

} // namespace fw
