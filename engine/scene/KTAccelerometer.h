#pragma once
// Accelerometer input. The director owns the one KTAccelerometer; a layer with the
// accelerometer enabled becomes its only delegate while it runs. The platform shell feeds
// samples through deliver(); a desktop without a motion sensor sends none.

namespace kite {

// One sample in units of gravity, already turned to the interface orientation.
struct KTAcceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;  // seconds
};

class KTAccelerometerDelegate {
public:
    virtual ~KTAccelerometerDelegate() = default;
    virtual void onAcceleration(KTAcceleration* acceleration) { (void)acceleration; }
};

class KTAccelerometer {
public:
    KTAccelerometer() = default;
    KTAccelerometer(const KTAccelerometer&) = delete;
    KTAccelerometer& operator=(const KTAccelerometer&) = delete;

    // The only receiver of samples (not retained: the layer clears it when it leaves); null
    // stops deliveries.
    void setDelegate(KTAccelerometerDelegate* delegate) { m_delegate = delegate; }
    KTAccelerometerDelegate* getDelegate() const { return m_delegate; }
    // The wanted time between samples, in seconds; values of 0 or less are ignored.
    void setAccelerometerInterval(double seconds) {
        if (seconds > 0) m_interval = seconds;
    }
    double getAccelerometerInterval() const { return m_interval; }

    // Called by the platform with a new sample.
    void deliver(const KTAcceleration& sample);

private:
    KTAccelerometerDelegate* m_delegate = nullptr;
    double m_interval = 1.0 / 60;
};

}  // namespace kite
