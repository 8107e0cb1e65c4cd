#pragma once
// Transducer arrays: ordered element groups with an array position and mounting angles that place and
// orient every element from the platform's pose. Kinds: a single element, a linear grid, user-placed
// elements. Projector arrays also hand out the source level.

#include "numerics/PhysicalTypes.h"
#include "platform/Transducer.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

/// The side an array looks to.
enum eSonarSide : std::int32_t
{
    eSidePort = 0,
    eSideStarboard = 1,
    eSideForward = 2,
    eSideDownward = 3,
    eSideAngles = 4, ///< given by explicit bearing and depression
    eSidePortStarboard = 5,
};

/// Array kind codes.
enum eArrayType : std::uint32_t
{
    eArraySingle = 0,
    eArrayLinear = 1,
    eArrayUser = 2,
    eArrayInvalid = 9999,
};

using TransducerList = std::vector<std::shared_ptr<Transducer>>;

class TransducerArray
{
public:
    virtual ~TransducerArray() = default;

    virtual std::string Name() const = 0;
    /// The first element's kind; eTransInvalid without elements.
    virtual eTransducerType Type() const;
    virtual std::uint64_t NumElem() const;
    /// Element i; out of range logs "<Role> array - Accessing {i+1} of {count} elements" and gives null.
    virtual std::shared_ptr<Transducer> GetTransducer(std::uint64_t i) const;
    virtual std::shared_ptr<Transducer> First() const;
    virtual bool SetPosition(const Eigen::Vector3d& position);
    virtual const Eigen::Vector3d& Position() const;
    /// Mounting angles; they reach the elements at the next Init.
    virtual bool SetAngles(const VerAngle& depression, const HorAngle& bearing);
    /// Platform attitude; it reaches the elements at the next Update.
    virtual bool SetAngles(const Angle& roll, const Angle& pitch, const Angle& yaw);
    virtual bool SetWidth(const Length& width);
    virtual Length Width() const;
    virtual bool SetHeight(const Length& height);
    virtual Length Height() const;
    virtual HorAngle HorBeamWidth() const;
    virtual VerAngle VerBeamWidth() const;
    /// Lays the elements out and initialises them.
    virtual bool Init() = 0;
    /// Gives every element its world position and orientation from the array pose.
    virtual bool Update();
    /// Hands the table to every element in order; false at the first refusal.
    virtual bool SetBeampattern(const std::vector<double>& horizontal, const std::vector<double>& vertical,
                                Angle minAngle, Angle maxAngle);
    /// Where element i would be with the array at this pose; changes nothing. Out of range: an error and
    /// the pose position.
    virtual Eigen::Vector3d GetTempPosition(const Eigen::Vector3d& position, const Angle& roll,
                                            const Angle& pitch, const Angle& yaw, std::uint64_t i) const;
    /// The same with the pose rotation (math::RotationMatrixBodyToWorld) computed once by the caller, for
    /// loops over many elements or points at one pose. Out of range: an error and the pose position.
    Eigen::Vector3d GetTempPosition(const Eigen::Vector3d& position, const Eigen::Matrix3d& rotation,
                                    std::uint64_t i) const;

    void GetAngles(VerAngle& depression, HorAngle& bearing) const;
    /// Bearing first, depression second.
    std::pair<HorAngle, VerAngle> GetAngles() const { return {m_Bearing, m_Depression}; }
    const HorAngle& Bearing() const { return m_Bearing; }
    const VerAngle& Depression() const { return m_Depression; }
    const Angle& Roll() const { return m_Roll; }
    const Angle& Pitch() const { return m_Pitch; }
    const Angle& Yaw() const { return m_Yaw; }

    void SetSide(eSonarSide side) { m_Side = side; }
    /// The stored side, or for eSideAngles the side its mounting angles name.
    eSonarSide Side() const;

    bool SetFrequency(double frequency);
    double Frequency() const;
    bool SetBandwidth(double bandwidth);
    double Bandwidth() const;
    bool FreqLimits(double& lower, double& upper) const;

    /// N x 3: row i is element i's position relative to the array, before the platform rotation.
    Eigen::MatrixXd GetAllLocalElemPos() const;
    const std::vector<Eigen::Vector3d>& LocalPositions() const { return m_LocalPositions; }
    const TransducerList& Elements() const { return m_Elements; }
    /// "Projector" or "Receiver".
    const std::string& Role() const { return m_Role; }

protected:
    TransducerArray(TransducerList elements, std::string role);

    Eigen::Vector3d m_Position = Eigen::Vector3d::Zero();
    VerAngle m_Depression{0.0};
    HorAngle m_Bearing{0.0};
    Angle m_Roll{0.0};
    Angle m_Pitch{0.0};
    Angle m_Yaw{0.0};
    eSonarSide m_Side = eSideAngles;
    TransducerList m_Elements;
    std::vector<Eigen::Vector3d> m_LocalPositions;
    std::vector<HorAngle> m_ElemBearings;
    std::vector<VerAngle> m_ElemDepressions;
    std::string m_Role;
};

class ProjectorArray : public TransducerArray
{
public:
    /// Element i as a projector; out of range: "Projector array - Accessing {} of {} elements" and null;
    /// an element of the other role: null.
    virtual std::shared_ptr<Projector> GetProjector(std::uint64_t i) const;
    virtual std::shared_ptr<Projector> operator[](std::uint64_t i) const;

    /// The same level for every element in order; at the first refusal false (earlier elements keep it).
    bool SetSL(double sl);
    bool SetSLdB(double dB);
    /// The first element's level.
    double GetSL() const;
    double GetSLdB() const;

protected:
    explicit ProjectorArray(TransducerList elements);
};

class ReceiverArray : public TransducerArray
{
public:
    virtual std::shared_ptr<Receiver> GetReceiver(std::uint64_t i) const;
    virtual std::shared_ptr<Receiver> operator[](std::uint64_t i) const;

protected:
    explicit ReceiverArray(TransducerList elements);
};

/// Counts and spacings of a linear grid.
class ArrayLinear
{
public:
    /// Accepted only when horizontal x vertical equals the element count.
    bool SetNumElem(std::uint64_t horizontal, std::uint64_t vertical);
    /// Spacings > 0 m.
    bool SetElemHorSpacing(double spacing);
    bool SetElemHorSpacing(const Length& spacing) { return SetElemHorSpacing(spacing.m()); }
    bool SetElemVerSpacing(double spacing);
    bool SetElemVerSpacing(const Length& spacing) { return SetElemVerSpacing(spacing.m()); }
    std::uint64_t NumElemHor() const { return m_NumElemHor; }
    std::uint64_t NumElemVer() const { return m_NumElemVer; }
    double ElemHorSpacing() const { return m_ElemHorSpacing; }
    double ElemVerSpacing() const { return m_ElemVerSpacing; }

protected:
    /// A single row of all the elements.
    ArrayLinear(std::uint64_t numElem, std::string role);

    std::uint64_t m_NumElem = 0;
    std::uint64_t m_NumElemHor = 0;
    std::uint64_t m_NumElemVer = 1;
    double m_ElemHorSpacing = 1.0;
    double m_ElemVerSpacing = 1.0;

private:
    std::string m_SpacingRole;
};

/// One element at the array position. Given more than one element it warns and keeps the first.
template <typename RoleArray> class ArraySingle : public RoleArray
{
public:
    explicit ArraySingle(TransducerList elements);
    std::string Name() const override { return "Single"; }
    bool Init() override;
};

/// A grid of NumElemHor x NumElemVer elements centred on the array position, in the plane across the
/// mounting direction.
template <typename RoleArray> class ArrayLinearKind : public RoleArray, public ArrayLinear
{
public:
    explicit ArrayLinearKind(TransducerList elements);
    std::string Name() const override { return "Linear"; }
    bool Init() override;
};

/// Elements placed one by one (positions and angles given to the elements before Init).
template <typename RoleArray> class ArrayUser : public RoleArray
{
public:
    explicit ArrayUser(TransducerList elements);
    std::string Name() const override { return "User"; }
    bool Init() override;
    /// Nominal spacing that output files and processing report; > 0 m.
    bool SetElemHorSpacing(double spacing);
    double ElemHorSpacing() const { return m_ElemHorSpacing; }

protected:
    double m_ElemHorSpacing = 1.0;
};

class ProjectorArraySingle final : public ArraySingle<ProjectorArray>
{
public:
    using ArraySingle::ArraySingle;
};
class ReceiverArraySingle final : public ArraySingle<ReceiverArray>
{
public:
    using ArraySingle::ArraySingle;
};
class ProjectorArrayLinear final : public ArrayLinearKind<ProjectorArray>
{
public:
    using ArrayLinearKind::ArrayLinearKind;
};
class ReceiverArrayLinear final : public ArrayLinearKind<ReceiverArray>
{
public:
    using ArrayLinearKind::ArrayLinearKind;
};
class ProjectorArrayUser final : public ArrayUser<ProjectorArray>
{
public:
    using ArrayUser::ArrayUser;
};
class ReceiverArrayUser final : public ArrayUser<ReceiverArray>
{
public:
    using ArrayUser::ArrayUser;
};

/// Lays out a linear grid: local positions (centred, across the mounting direction, element 0 at the aft
/// end of a side-looking array), each element's world position, mounting angles and Init.
bool ModifyLinearTransducers(const TransducerList& elements, std::vector<Eigen::Vector3d>& localPositions,
                             std::uint64_t nH, std::uint64_t nV, double sH, double sV,
                             const Eigen::Vector3d& position, const VerAngle& depression,
                             const HorAngle& bearing, const Angle& roll, const Angle& pitch, const Angle& yaw,
                             const std::string& label);

/// Reads an array model text such as "Linear Rectangular": the array kind word, then the element kind.
bool DetermineTransducerArrayType(const std::string& model, const std::string& label, eArrayType& arrayType,
                                  eTransducerType& elementType);

/// "Single ", "Linear " or "User " followed by "Omnidirectional", "Rectangular" or "User".
std::string TransducerArrayToString(eArrayType arrayType, eTransducerType elementType);

} // namespace talv
