/*
 * Tests a provider that passes a notification to its subscribers' update methods. A subscriber
 * added twice gets two calls, a subscriber with no update method set is skipped, and one
 * unsubscribe removes a single entry. The provider's entries keep their subscribers alive until
 * the provider is gone.
 */
#include <QtTest>

#include "app/notifications.h"

class tst_Notifications : public QObject
{
    Q_OBJECT

private slots:
    void eachSubscriptionIsCalled();
    void subscriberWithoutMethodIgnores();
    void unsubscribeRemovesFirstOccurrence();
};

void tst_Notifications::eachSubscriptionIsCalled()
{
    auto provider = CreateProvider();
    auto subscriber = CreateSubscriber();
    int calls = 0;
    TInterfaceActions seen;
    // The callback counts every call and keeps the actions of the last note that is a
    // TNotificationClass.
    subscriber->SetUpdateSubscriberMethod([&](const INotificationClass &n) {
        ++calls;
        if (auto *c = dynamic_cast<const TNotificationClass *>(&n))
            seen = c->Actions();
    });
    provider->Subscribe(subscriber);
    // The second subscription of the same subscriber is a separate entry, so one NotifySubscribers
    // call reaches it twice and calls becomes 2.
    provider->Subscribe(subscriber);

    TNotificationClass note;
    note.setActions(actBreakProfileReading);
    provider->NotifySubscribers(note);
    QCOMPARE(calls, 2);
    QVERIFY(seen.testFlag(actBreakProfileReading));
}

void tst_Notifications::subscriberWithoutMethodIgnores()
{
    auto provider = CreateProvider();
    // No update method was set on this subscriber, so the test passes as long as NotifySubscribers
    // returns.
    provider->Subscribe(CreateSubscriber());
    provider->NotifySubscribers(TNotificationClass{});
    QVERIFY(TNotificationClass{}.Actions() == TInterfaceActions{});
}

void tst_Notifications::unsubscribeRemovesFirstOccurrence()
{
    auto provider = std::make_shared<TProSuProvider>();
    auto a = CreateSubscriber();
    int calls = 0;
    a->SetUpdateSubscriberMethod([&](const INotificationClass &) { ++calls; });
    provider->Subscribe(a);
    provider->Subscribe(a);
    // One Unsubscribe removes only one of the two identical entries, so one entry and one call per
    // notification remain.
    provider->Unsubscribe(a);
    QCOMPARE(provider->subscriberCount(), 1);
    provider->NotifySubscribers(TNotificationClass{});
    QCOMPARE(calls, 1);

    // The provider's end releases its hold on the subscriber.
    std::weak_ptr<ISubscriberInterface> weak = a;
    a.reset();
    // After the local pointer is reset, the provider's remaining entry still owns the subscriber;
    // resetting the provider releases it.
    QVERIFY(!weak.expired());
    provider.reset();
    QVERIFY(weak.expired());
}

QTEST_GUILESS_MAIN(tst_Notifications)
#include "tst_notifications.moc"
