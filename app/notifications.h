/*
 * Declares a provider/subscriber pair linked only through abstract interfaces and a notification
 * base class. CreateProvider and CreateSubscriber return the concrete classes behind those
 * interfaces. The subscriber's side installs a std::function with SetUpdateSubscriberMethod; the
 * provider's NotifySubscribers then passes each notification by base reference. A receiver that
 * needs the actions and value must cast to TNotificationClass itself.
 */
#pragma once

#include <QFlags>
#include <QList>

#include <functional>
#include <memory>

// A minimal provider/subscriber pair: the progress dialog provides, the main
// window subscribes, and neither knows the other's type.

enum TInterfaceAction { actBreakProfileReading = 0x1 };
// Combinable set of TInterfaceAction bits, with the bitwise operators declared on the next line.
Q_DECLARE_FLAGS(TInterfaceActions, TInterfaceAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInterfaceActions)

class INotificationClass
{
public:
    virtual ~INotificationClass() = default;
};

class TNotificationClass : public INotificationClass
{
public:
    TInterfaceActions Actions() const { return FActions; }
    void setActions(TInterfaceActions actions) { FActions = actions; }
    double ActionValue() const { return FActionValue; }
    void setActionValue(double value) { FActionValue = value; }

private:
    // Default-constructed, so a new notification carries no actions.
    TInterfaceActions FActions;
    double FActionValue = 0.0;
};

using TUpdateSubscriberMethod = std::function<void(const INotificationClass &)>;

class ISubscriberInterface
{
public:
    virtual ~ISubscriberInterface() = default;
    virtual void UpdateSubscriber(const INotificationClass &notifyClass) = 0;
    virtual void SetUpdateSubscriberMethod(TUpdateSubscriberMethod newMethod) = 0;
};

class IProviderInterface
{
public:
    virtual ~IProviderInterface() = default;
    virtual void Subscribe(const std::shared_ptr<ISubscriberInterface> &subscriber) = 0;
    virtual void Unsubscribe(const std::shared_ptr<ISubscriberInterface> &subscriber) = 0;
    virtual void NotifySubscribers(const INotificationClass &notifyClass) = 0;
};

class TProSuSubscriber : public ISubscriberInterface
{
public:
    void UpdateSubscriber(const INotificationClass &notifyClass) override;
    void SetUpdateSubscriberMethod(TUpdateSubscriberMethod newMethod) override;

private:
    // Empty until SetUpdateSubscriberMethod installs one; while it is empty, notifications are
    // ignored.
    TUpdateSubscriberMethod FUpdateMethod;
};

class TProSuProvider : public IProviderInterface
{
public:
    ~TProSuProvider() override;
    void Subscribe(const std::shared_ptr<ISubscriberInterface> &subscriber) override;
    void Unsubscribe(const std::shared_ptr<ISubscriberInterface> &subscriber) override;
    void NotifySubscribers(const INotificationClass &notifyClass) override;
    // Counts entries, so a subscriber added twice counts twice.
    qsizetype subscriberCount() const { return FSubscriberList.size(); }

private:
    // In subscription order; the same subscriber may stand twice.
    QList<std::shared_ptr<ISubscriberInterface>> FSubscriberList;
};

std::shared_ptr<IProviderInterface> CreateProvider();
std::shared_ptr<ISubscriberInterface> CreateSubscriber();
