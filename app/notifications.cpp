/*
 * A subscriber forwards each notification to its installed callback; a provider holds shared
 * pointers to subscribers and calls them in subscription order.
 */
#include "app/notifications.h"

void TProSuSubscriber::UpdateSubscriber(const INotificationClass &notifyClass)
{
    // With no callback installed, the notification is dropped.
    if (FUpdateMethod)
        FUpdateMethod(notifyClass);
}

void TProSuSubscriber::SetUpdateSubscriberMethod(TUpdateSubscriberMethod newMethod)
{
    FUpdateMethod = std::move(newMethod);
}

TProSuProvider::~TProSuProvider()
{
    FSubscriberList.clear();
}

void TProSuProvider::Subscribe(const std::shared_ptr<ISubscriberInterface> &subscriber)
{
    // A null pointer is ignored; a subscriber added twice is called twice.
    if (subscriber)
        FSubscriberList.append(subscriber);
}

void TProSuProvider::Unsubscribe(const std::shared_ptr<ISubscriberInterface> &subscriber)
{
    // Removes only the first occurrence of a doubly added subscriber.
    FSubscriberList.removeOne(subscriber);
}

void TProSuProvider::NotifySubscribers(const INotificationClass &notifyClass)
{
    // A subscriber may unsubscribe while being told; work on a copy.
    const auto subscribers = FSubscriberList;
    for (const auto &s : subscribers)
        s->UpdateSubscriber(notifyClass);
}

std::shared_ptr<IProviderInterface> CreateProvider()
{
    return std::make_shared<TProSuProvider>();
}

std::shared_ptr<ISubscriberInterface> CreateSubscriber()
{
    return std::make_shared<TProSuSubscriber>();
}
