// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

// Owns one COM interface reference and releases it when reset, reassigned or destroyed.
template<class Interface> class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;
    ComPtr(ComPtr &&other) noexcept
        : m_interface(std::exchange(other.m_interface, nullptr))
    { }
    ComPtr &operator=(ComPtr &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_interface = std::exchange(other.m_interface, nullptr);
        }
        return *this;
    }

    Interface *get() const { return m_interface; }
    Interface *operator->() const { return m_interface; }
    explicit operator bool() const { return m_interface != nullptr; }

    // Releases what is held and hands out the slot for a call's out parameter.
    Interface **put()
    {
        reset();
        return &m_interface;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }

    void reset()
    {
        if (m_interface) {
            m_interface->Release();
            m_interface = nullptr;
        }
    }

private:
    Interface *m_interface = nullptr;
};
