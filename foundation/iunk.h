#pragma once

// Root of the notification, skin and stream interfaces: lets an owner delete any of them.
struct IUnk {
    virtual ~IUnk() = default;
};
