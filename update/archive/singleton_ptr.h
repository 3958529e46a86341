#pragma once

#include <cstdint>

// Shared single instance of T, alive while at least one holder exists. For the UI thread only:
// nothing is locked.
template <class T>
class singleton_ptr {
public:
    singleton_ptr()
    {
        if (s_count == 0 && s_instance == nullptr)
            s_instance = new T();
        ++s_count;
    }

    virtual ~singleton_ptr()
    {
        if (s_count == 1 && s_instance != nullptr) {
            delete s_instance;
            s_instance = nullptr;
            s_count = 0;
        } else {
            --s_count;
        }
    }

    singleton_ptr(const singleton_ptr&) = delete;
    singleton_ptr& operator=(const singleton_ptr&) = delete;

    T* operator->() const { return s_instance; }
    T& operator*() const { return *s_instance; }
    T* get() const { return s_instance; }

    static int32_t HolderCount() { return s_count; }

private:
    static T* s_instance;
    static int32_t s_count;
};

template <class T>
T* singleton_ptr<T>::s_instance = nullptr;
template <class T>
int32_t singleton_ptr<T>::s_count = 0;
