#include "vexa/core/KivoFinder.h"

namespace vexa
{

const std::string KivoFinder::searchTarget = "urn:tessaly-com:device:kivo:1";

KivoFinder& KivoFinder::instance()
{
    static KivoFinder finder{UpnpService::Settings{}};
    return finder;
}

KivoFinder::KivoFinder(UpnpService::Settings settings)
{
    // Held while the service starts, so that its first reports wait for the pointer to be set.
    std::lock_guard lock(m_mutex);
    m_service = std::make_unique<UpnpService>(
        searchTarget, std::move(settings),
        UpnpService::Handlers{[this](const UpnpDevice& device) { deviceAdded(device); }, [this] { searchComplete(); }});
}

KivoFinder::~KivoFinder()
{
    // Joined outside the lock: the search thread may be waiting for it.
    std::unique_ptr<UpnpService> service;
    {
        std::lock_guard lock(m_mutex);
        service = std::move(m_service);
    }
    service.reset();
}

KivoFinder::KivoList KivoFinder::foundKivos() const
{
    std::lock_guard lock(m_mutex);
    return m_published;
}

void KivoFinder::deviceAdded(const UpnpDevice& device)
{
    if (device.modelName != "KIVO")
        return;
    const KivoInfo info{device.presentationUrl, device.serialNumber};
    std::lock_guard lock(m_mutex);
    m_currentSearch.insert_or_assign(device.uniqueDeviceName, info);
    m_published.insert_or_assign(device.uniqueDeviceName, info);
}

void KivoFinder::searchComplete()
{
    std::lock_guard lock(m_mutex);
    m_published = std::move(m_currentSearch);
    m_currentSearch.clear();
    if (m_service)
        m_service->requestRestart();
}

} // namespace vexa
