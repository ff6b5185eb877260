// A vector of trivially copyable elements whose first N live inside the object, so that a value that
// usually stays small (the fields and points of one data packet) is built, copied and moved without
// touching the heap. Beyond N it spills to the heap like std::vector. Copies and moves copy only the
// elements in use, never the whole inline block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace vexa
{

template <typename T, std::size_t N> class SmallVector
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");
    static_assert(N > 0);

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() noexcept {} // user-provided: the inline block needs no initialising
    SmallVector(const SmallVector& other) { assign(other.data(), other.size()); }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    ~SmallVector() { release(); }

    SmallVector& operator=(const SmallVector& other)
    {
        if (this != &other)
        {
            m_size = 0;
            assign(other.data(), other.size());
        }
        return *this;
    }

    SmallVector& operator=(SmallVector&& other) noexcept
    {
        if (this != &other)
        {
            release();
            take(other);
        }
        return *this;
    }

    T* data() noexcept { return m_heap ? m_heap : inlineData(); }
    const T* data() const noexcept { return m_heap ? m_heap : inlineData(); }
    size_type size() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_heap ? m_capacity : N; }
    bool empty() const noexcept { return m_size == 0; }
    bool onHeap() const noexcept { return m_heap != nullptr; }

    T& operator[](size_type i) noexcept { return data()[i]; }
    const T& operator[](size_type i) const noexcept { return data()[i]; }
    T& back() noexcept { return data()[m_size - 1]; }
    const T& back() const noexcept { return data()[m_size - 1]; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }

    // Keeps the heap block, if any, for the next use.
    void clear() noexcept { m_size = 0; }

    void push_back(const T& value)
    {
        if (m_size == capacity())
            grow(m_size + 1);
        data()[m_size++] = value;
    }

    // Appends `count` elements left uninitialised and returns the first.
    T* extend(size_type count)
    {
        if (m_size + count > capacity())
            grow(m_size + count);
        T* first = data() + m_size;
        m_size += static_cast<uint32_t>(count);
        return first;
    }

    void append(const T* values, size_type count)
    {
        if (count > 0)
            std::memcpy(static_cast<void*>(extend(count)), values, count * sizeof(T));
    }

    void resize(size_type count)
    {
        if (count > capacity())
            grow(count);
        m_size = static_cast<uint32_t>(count);
    }

private:
    T* inlineData() noexcept { return std::launder(reinterpret_cast<T*>(m_inline)); }
    const T* inlineData() const noexcept { return std::launder(reinterpret_cast<const T*>(m_inline)); }

    void assign(const T* values, size_type count)
    {
        if (count > capacity())
            grow(count);
        if (count > 0)
            std::memcpy(static_cast<void*>(data()), values, count * sizeof(T));
        m_size = static_cast<uint32_t>(count);
    }

    void take(SmallVector& other) noexcept
    {
        if (other.m_heap)
        {
            m_heap = other.m_heap;
            m_capacity = other.m_capacity;
            other.m_heap = nullptr;
            other.m_capacity = 0;
        }
        else if (other.m_size > 0)
            std::memcpy(static_cast<void*>(inlineData()), other.inlineData(), other.m_size * sizeof(T));
        m_size = other.m_size;
        other.m_size = 0;
    }

    void grow(size_type needed)
    {
        size_type capacity = this->capacity() * 2;
        if (capacity < needed)
            capacity = needed;
        T* block = static_cast<T*>(::operator new(capacity * sizeof(T)));
        if (m_size > 0)
            std::memcpy(static_cast<void*>(block), data(), m_size * sizeof(T));
        release();
        m_heap = block;
        m_capacity = static_cast<uint32_t>(capacity);
    }

    void release() noexcept
    {
        if (m_heap)
            ::operator delete(m_heap);
        m_heap = nullptr;
        m_capacity = 0;
    }

    T* m_heap = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    alignas(T) unsigned char m_inline[N * sizeof(T)];
};

} // namespace vexa
