#pragma once

#include <QObject>

// The onboarding's step state. The root view owns one and hands it to every showing of the
// onboarding, so the current step outlives one showing; it resets it when onboarding completes.
class OnboardingState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
    Q_PROPERTY(bool animateIn READ animateIn WRITE setAnimateIn NOTIFY animateInChanged)
    Q_PROPERTY(int featureIndex READ featureIndex WRITE setFeatureIndex NOTIFY featureIndexChanged)

public:
    explicit OnboardingState(QObject *parent = nullptr) : QObject(parent) {}

    int currentStep() const { return m_currentStep; }
    bool animateIn() const { return m_animateIn; }
    int featureIndex() const { return m_featureIndex; }

    void setCurrentStep(int step)
    {
        if (m_currentStep == step)
            return;
        m_currentStep = step;
        emit currentStepChanged(step);
    }
    void setAnimateIn(bool value)
    {
        if (m_animateIn == value)
            return;
        m_animateIn = value;
        emit animateInChanged(value);
    }
    void setFeatureIndex(int index)
    {
        if (m_featureIndex == index)
            return;
        m_featureIndex = index;
        emit featureIndexChanged(index);
    }
    // Back to the start values (step 0).
    void reset()
    {
        setCurrentStep(0);
        setAnimateIn(true);
        setFeatureIndex(0);
    }

signals:
    void currentStepChanged(int step);
    void animateInChanged(bool animateIn);
    void featureIndexChanged(int index);

private:
    int m_currentStep = 0;
    bool m_animateIn = true;
    int m_featureIndex = 0;
};
