#pragma once
// What the downloader reports to the controller; every call is made on the UI thread.
#include <string>

#include "foundation/buffer.h"
#include "foundation/iunk.h"

enum DownloadType {
    eDownloadType_CudFile = 1,
    eDownloadType_KB = 2,
    eDownloadType_License = 3,
    eDownloadType_UpdateXml = 4,
    eDownloadType_Update = 5,
    eDownloadType_Affiliate = 6,
};

// Body buffers belong to the request, which is deleted right after the call: a callee that keeps
// the data takes it over (CBuffer::Attach) or copies it.
struct IDownloaderNotify : IUnk {
    virtual void fireCUDFileReceived(CBuffer& body) = 0;
    virtual void fireKBPartReceived(int received, int total) = 0;
    virtual void fireKBReceived(CBuffer& body) = 0;
    virtual void fireLicenseReceived(CBuffer& body) = 0;
    virtual void fireUpdateXmlReceived(CBuffer& body) = 0;
    virtual void fireFilePartReceived(CBuffer& body, bool error) = 0;
    virtual void fireFileReceived() = 0;
    virtual void fireBytesReceived(int bytes, bool add) = 0;
    virtual void fireAffiliateReceived() = 0;
    virtual void fireNetError(int source, int error, int status, const std::string& text) = 0;
};
