/*
 * Exercises registering, finding and withdrawing services through a framework's context. A lookup
 * goes from an interface name to a reference and from the reference to the object. The reference
 * turns false as soon as its registration is withdrawn or its object is deleted, and the name then
 * leads to the next registration or to none. The tests own the service objects themselves.
 */
#include "ctkPluginFramework.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

TEST(ctkServiceRegistry, FindsServicesByInterfaceNameUntilUnregistered)
{
  ctkPluginFramework framework;
  ctkPluginContext* context = framework.getPluginContext();
  EXPECT_FALSE(context->getServiceReference("org.vrex.service.IDataStorageService"));
  // A default reference stands for no service and yields null.
  EXPECT_EQ(context->getService(ctkServiceReference()), nullptr);

  QObject first;
  QTimer second;
  ctkServiceRegistration r1 = context->registerService(
    QStringList{"org.vrex.service.IDataStorageService", "org.vrex.IOther"}, &first, {{"rank", 1}});
  ctkServiceRegistration r2 = context->registerService("org.vrex.service.IDataStorageService", &second);
  ASSERT_TRUE(r1 && r2);

  const ctkServiceReference reference = context->getServiceReference("org.vrex.service.IDataStorageService");
  ASSERT_TRUE(reference);
  EXPECT_EQ(context->getService(reference), &first) << "the first registration wins";
  EXPECT_EQ(reference.getProperty("rank").toInt(), 1);
  EXPECT_EQ(reference.getProperty("objectClass").toStringList(),
            QStringList({"org.vrex.service.IDataStorageService", "org.vrex.IOther"}));
  // The object is a plain QObject, so the cast to QTimer gives null although the reference is
  // valid.
  EXPECT_EQ(context->getService<QTimer>(reference), nullptr) << "typed access casts";
  EXPECT_EQ(context->getServiceReferences("org.vrex.service.IDataStorageService").size(), 2);
  EXPECT_EQ(context->getService(context->getServiceReference("org.vrex.IOther")), &first);

  r1.unregister();
  // A second call on the same registration must have no further effect.
  r1.unregister();
  EXPECT_FALSE(r1);
  EXPECT_FALSE(reference) << "a kept reference follows the registration";
  EXPECT_EQ(context->getService(reference), nullptr);
  EXPECT_FALSE(context->getServiceReference("org.vrex.IOther"));
  // With the first registration gone, the shared name now leads to the second one.
  EXPECT_EQ(context->getService<QTimer>(context->getServiceReference("org.vrex.service.IDataStorageService")),
            &second);
}

TEST(ctkServiceRegistry, DeletedServicesAreNotHandedOut)
{
  ctkPluginFramework framework;
  ctkPluginContext* context = framework.getPluginContext();
  auto service = std::make_unique<QObject>();
  EXPECT_FALSE(context->registerService(QStringList(), service.get())) << "no interface name";
  EXPECT_FALSE(context->registerService("org.vrex.IX", nullptr)) << "no service";
  ctkServiceRegistration registration = context->registerService("org.vrex.IX", service.get());
  const ctkServiceReference reference = context->getServiceReference("org.vrex.IX");
  ASSERT_TRUE(reference);
  // The object is deleted while its registration is still held; that alone must empty the kept
  // reference and the lookup by name.
  service.reset();
  EXPECT_FALSE(reference);
  EXPECT_EQ(context->getService(reference), nullptr);
  EXPECT_FALSE(context->getServiceReference("org.vrex.IX"));
}
