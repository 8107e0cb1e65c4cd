/*
 * Lays out the elements of projector and receiver arrays and moves them with the platform. Each
 * kind's Init fills three parallel lists, the local positions, bearings and depressions, and
 * Update combines them with the array's position and its roll, pitch and yaw to place every
 * element. Init therefore has to succeed before Update or GetTempPosition gives useful results.
 * The single, linear and user kinds are templates over the projector or receiver role, and the
 * linear kind leaves its grid to ModifyLinearTransducers. The text functions at the end translate
 * between a model string and the pair of array and element type.
 */
#include "platform/Arrays.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "platform/RotationConversion.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
// NaN and infinity are refused too; infinity would pass the comparison with zero alone.
bool PositiveFinite(double x)
{
    return std::isfinite(x) && x > 0.0;
}

// True when the bearing points to the port half (0 < b < 180 degrees after reduction to (-180, 180]),
// that is sin(b) > 0, decided in degrees so that 0 and 180 are exact.
bool BearingToPort(const HorAngle& bearing)
{
    // fmod keeps the sign of its first argument, so the result lies within one turn either side of
    // zero and a single correction is enough. A bearing of -270 becomes 90 and counts as port; 270
    // becomes -90 and does not.
    double b = std::fmod(bearing.deg(), 360.0);
    if (b <= -180.0)
    {
        b += 360.0;
    }
    else if (b > 180.0)
    {
        b -= 360.0;
    }
    return b > 0.0 && b < 180.0;
}

// Applies a setter to every element in order as a projector; false at the first refusal (or an element
// that is no projector).
template <typename Setter> bool ForEachProjector(const TransducerList& elements, Setter set)
{
    for (const auto& e : elements)
    {
        // A null element also fails the cast. Elements handled before a refusal keep their new
        // value, as nothing is rolled back.
        const auto p = std::dynamic_pointer_cast<Projector>(e);
        if (!p || !set(*p))
        {
            return false;
        }
    }
    return true;
}

// A spacing > 0 m is stored; anything else is refused with the array role's message.
bool SetSpacing(double spacing, double& field, const std::string& role)
{
    if (!PositiveFinite(spacing))
    {
        LogErrorFmt("{} array - element spacing must be > 0", role);
        return false;
    }
    field = spacing;
    return true;
}
} // namespace

// ---- Base ----

TransducerArray::TransducerArray(TransducerList elements, std::string role)
    : m_Elements(std::move(elements)), m_Role(std::move(role))
{
}

eTransducerType TransducerArray::Type() const
{
    return m_Elements.empty() || !m_Elements.front() ? eTransInvalid : m_Elements.front()->Type();
}

std::uint64_t TransducerArray::NumElem() const
{
    return m_Elements.size();
}

std::shared_ptr<Transducer> TransducerArray::GetTransducer(std::uint64_t i) const
{
    // Indices start at 0, while the message counts from 1.
    if (i >= m_Elements.size())
    {
        LogErrorFmt("{} array - Accessing {} of {} elements", m_Role, i + 1, m_Elements.size());
        return nullptr;
    }
    return m_Elements[i];
}

std::shared_ptr<Transducer> TransducerArray::First() const
{
    return m_Elements.empty() ? nullptr : m_Elements.front();
}

// Only stores the position; the elements follow at the next Update.
bool TransducerArray::SetPosition(const Eigen::Vector3d& position)
{
    m_Position = position;
    return true;
}

const Eigen::Vector3d& TransducerArray::Position() const
{
    return m_Position;
}

// Stores the mounting angles, which Update does not read: it uses the per-element lists. The
// single and linear kinds copy these angles into the lists in Init, so a change needs a new Init
// before Update. The user kind takes its angles from the elements instead.
bool TransducerArray::SetAngles(const VerAngle& depression, const HorAngle& bearing)
{
    m_Depression = depression;
    m_Bearing = bearing;
    return true;
}

// These angles are read directly by Update, so a new attitude needs no new Init.
bool TransducerArray::SetAngles(const Angle& roll, const Angle& pitch, const Angle& yaw)
{
    m_Roll = roll;
    m_Pitch = pitch;
    m_Yaw = yaw;
    return true;
}

// The first element stands for the array in the size, beamwidth, frequency and bandwidth calls.
// Without one, the setters return false and the getters give zero.
bool TransducerArray::SetWidth(const Length& width)
{
    const auto first = First();
    return first && first->SetWidth(width);
}

Length TransducerArray::Width() const
{
    const auto first = First();
    return first ? first->Width() : Length(0.0);
}

bool TransducerArray::SetHeight(const Length& height)
{
    const auto first = First();
    return first && first->SetHeight(height);
}

Length TransducerArray::Height() const
{
    const auto first = First();
    return first ? first->Height() : Length(0.0);
}

HorAngle TransducerArray::HorBeamWidth() const
{
    const auto first = First();
    return first ? first->HorBeamWidth() : HorAngle(0.0);
}

VerAngle TransducerArray::VerBeamWidth() const
{
    const auto first = First();
    return first ? first->VerBeamWidth() : VerAngle(0.0);
}

bool TransducerArray::Update()
{
    const std::size_t n = m_Elements.size();
    // The lists are filled by Init. Checking their lengths first keeps the loop below from
    // indexing past their ends.
    if (m_LocalPositions.size() < n || m_ElemBearings.size() < n || m_ElemDepressions.size() < n)
    {
        LogErrorFmt("{} array - Update before the elements were laid out", m_Role);
        return false;
    }
    // One attitude holds for the whole array, so the matrix is built once and used for every
    // element.
    const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(m_Roll, m_Pitch, m_Yaw);
    for (std::size_t i = 0; i < n; ++i)
    {
        Transducer& e = *m_Elements[i];
        // The local offset is turned first and shifted afterwards; the array position is already
        // in world axes and must not be rotated.
        e.SetPosition(m_Position + R * m_LocalPositions[i]);
        e.SetAngles(m_ElemDepressions[i], m_ElemBearings[i], m_Roll, m_Pitch, m_Yaw);
        // A failure stops the loop, with the elements before this one already at their new pose.
        if (!e.Update())
        {
            return false;
        }
    }
    return true;
}

bool TransducerArray::SetBeampattern(const std::vector<double>& horizontal,
                                     const std::vector<double>& vertical, Angle minAngle, Angle maxAngle)
{
    for (const auto& e : m_Elements)
    {
        if (!e->SetBeampattern(horizontal, vertical, minAngle, maxAngle))
        {
            return false;
        }
    }
    return true;
}

// Tells where element i would be for a given pose without moving anything. A caller that needs
// many elements at one pose can build the rotation once and use the matrix overload.
Eigen::Vector3d TransducerArray::GetTempPosition(const Eigen::Vector3d& position, const Angle& roll,
                                                 const Angle& pitch, const Angle& yaw, std::uint64_t i) const
{
    return GetTempPosition(position, math::RotationMatrixBodyToWorld(roll, pitch, yaw), i);
}

Eigen::Vector3d TransducerArray::GetTempPosition(const Eigen::Vector3d& position,
                                                 const Eigen::Matrix3d& rotation, std::uint64_t i) const
{
    // The bound is the number of laid-out positions, so while nothing is laid out every index is
    // refused. The array position is then returned unchanged in place of an element's.
    if (i >= m_LocalPositions.size())
    {
        LogErrorFmt("{} array - Accessing {} of {} elements", m_Role, i + 1, m_LocalPositions.size());
        return position;
    }
    return position + rotation * m_LocalPositions[i];
}

void TransducerArray::GetAngles(VerAngle& depression, HorAngle& bearing) const
{
    depression = m_Depression;
    bearing = m_Bearing;
}

eSonarSide TransducerArray::Side() const
{
    // A side set explicitly wins; eSideAngles means that it is to be derived from the mounting
    // angles.
    if (m_Side != eSideAngles)
    {
        return m_Side;
    }
    const double b = m_Bearing.deg();
    const double d = m_Depression.deg();
    // The angles are compared exactly, with no tolerance and no reduction by whole turns. Bearing
    // -90 with depression 30 is starboard, bearing 0 with depression 30 is forward and bearing 0
    // with depression 90 is downward; a bearing of -89.9 stays eSideAngles.
    if (b == -90.0 && d > -90.0 && d < 90.0)
    {
        return eSideStarboard;
    }
    if (b == 0.0 && d < 90.0)
    {
        return eSideForward;
    }
    if (b == 0.0 && d == 90.0)
    {
        return eSideDownward;
    }
    return eSideAngles;
}

bool TransducerArray::SetFrequency(double frequency)
{
    const auto first = First();
    return first && first->SetFrequency(frequency);
}

double TransducerArray::Frequency() const
{
    const auto first = First();
    return first ? first->Frequency() : 0.0;
}

bool TransducerArray::SetBandwidth(double bandwidth)
{
    const auto first = First();
    return first && first->SetBandwidth(bandwidth);
}

double TransducerArray::Bandwidth() const
{
    const auto first = First();
    return first ? first->Bandwidth() : 0.0;
}

// Without a first element, lower and upper are left untouched, so the caller has to look at the
// result before using them.
bool TransducerArray::FreqLimits(double& lower, double& upper) const
{
    const auto first = First();
    return first && first->FreqLimits(lower, upper);
}

// One row per element with x, y and z as columns, in the array's own frame before roll, pitch, yaw
// and position are applied.
Eigen::MatrixXd TransducerArray::GetAllLocalElemPos() const
{
    Eigen::MatrixXd m(static_cast<Eigen::Index>(m_LocalPositions.size()), 3);
    for (std::size_t i = 0; i < m_LocalPositions.size(); ++i)
    {
        m.row(static_cast<Eigen::Index>(i)) = m_LocalPositions[i].transpose();
    }
    return m;
}

// ---- Roles ----

ProjectorArray::ProjectorArray(TransducerList elements) : TransducerArray(std::move(elements), "Projector") {}

// A null result has two causes: an index out of range, which is logged, or an element that is no
// projector, which is not.
std::shared_ptr<Projector> ProjectorArray::GetProjector(std::uint64_t i) const
{
    if (i >= m_Elements.size())
    {
        LogErrorFmt("Projector array - Accessing {} of {} elements", i + 1, m_Elements.size());
        return nullptr;
    }
    return std::dynamic_pointer_cast<Projector>(m_Elements[i]);
}

std::shared_ptr<Projector> ProjectorArray::operator[](std::uint64_t i) const
{
    return GetProjector(i);
}

bool ProjectorArray::SetSL(double sl)
{
    return ForEachProjector(m_Elements, [sl](Projector& p) { return p.SetSL(sl); });
}

bool ProjectorArray::SetSLdB(double dB)
{
    return ForEachProjector(m_Elements, [dB](Projector& p) { return p.SetSLdB(dB); });
}

// SetSL writes to every element, so after it succeeds the first one speaks for all. An empty
// array, or a first element that is no projector, gives 0.
double ProjectorArray::GetSL() const
{
    const auto p = m_Elements.empty() ? nullptr : std::dynamic_pointer_cast<Projector>(m_Elements.front());
    return p ? p->GetSL() : 0.0;
}

double ProjectorArray::GetSLdB() const
{
    const auto p = m_Elements.empty() ? nullptr : std::dynamic_pointer_cast<Projector>(m_Elements.front());
    return p ? p->GetSLdB() : 0.0;
}

ReceiverArray::ReceiverArray(TransducerList elements) : TransducerArray(std::move(elements), "Receiver") {}

std::shared_ptr<Receiver> ReceiverArray::GetReceiver(std::uint64_t i) const
{
    if (i >= m_Elements.size())
    {
        LogErrorFmt("Receiver array - Accessing {} of {} elements", i + 1, m_Elements.size());
        return nullptr;
    }
    return std::dynamic_pointer_cast<Receiver>(m_Elements[i]);
}

std::shared_ptr<Receiver> ReceiverArray::operator[](std::uint64_t i) const
{
    return GetReceiver(i);
}

// ---- Linear grid record ----

ArrayLinear::ArrayLinear(std::uint64_t numElem, std::string role)
    : m_NumElem(numElem), m_NumElemHor(numElem), m_NumElemVer(1), m_SpacingRole(std::move(role))
{
}

// Divides the fixed element count anew into columns and rows; the layout changes only at the next
// Init. Both tests are needed: with 12 elements, 4 x 3 passes, while 2 x 5 passes the division (12
// / 5 = 2) and is caught by the remainder of 2.
bool ArrayLinear::SetNumElem(std::uint64_t horizontal, std::uint64_t vertical)
{
    // Compared without forming a product that could wrap.
    if (vertical == 0 || horizontal != m_NumElem / vertical || m_NumElem % vertical != 0)
    {
        LogErrorFmt("Transducer array - number of elements incorrect: {} x {} != {}", horizontal, vertical,
                    m_NumElem);
        return false;
    }
    m_NumElemHor = horizontal;
    m_NumElemVer = vertical;
    return true;
}

bool ArrayLinear::SetElemHorSpacing(double spacing)
{
    return SetSpacing(spacing, m_ElemHorSpacing, m_SpacingRole);
}

bool ArrayLinear::SetElemVerSpacing(double spacing)
{
    return SetSpacing(spacing, m_ElemVerSpacing, m_SpacingRole);
}

// ---- Kinds ----

template <typename RoleArray>
ArraySingle<RoleArray>::ArraySingle(TransducerList elements) : RoleArray(std::move(elements))
{
    if (this->m_Elements.size() > 1)
    {
        LogWarningFmt("Single {} passed an array of {} elements", StringToLower(this->m_Role),
                      this->m_Elements.size());
        // Only the first element is laid out and placed; the others would have no position.
        this->m_Elements.resize(1);
    }
}

template <typename RoleArray> bool ArraySingle<RoleArray>::Init()
{
    const auto first = this->First();
    if (!first)
    {
        LogErrorFmt("{} array - no elements", this->m_Role);
        return false;
    }
    // A zero offset keeps the element at the array position whatever the attitude. The two lists
    // below give Update its mounting angles.
    this->m_LocalPositions.assign(1, Eigen::Vector3d::Zero());
    this->m_ElemBearings.assign(1, this->m_Bearing);
    this->m_ElemDepressions.assign(1, this->m_Depression);
    // The element starts at the origin; Update moves it to the array position.
    first->SetPosition(Eigen::Vector3d::Zero());
    return first->Init();
}

// The count and the role are read from the RoleArray base because the parameter has been moved
// from by then. RoleArray must therefore stand before ArrayLinear in the class's list of bases,
// which decides the order of construction.
template <typename RoleArray>
ArrayLinearKind<RoleArray>::ArrayLinearKind(TransducerList elements)
    : RoleArray(std::move(elements)), ArrayLinear(this->m_Elements.size(), this->m_Role)
{
}

template <typename RoleArray> bool ArrayLinearKind<RoleArray>::Init()
{
    // The position list is handed over by reference and filled there. On failure the angle lists
    // below keep their earlier contents.
    if (!ModifyLinearTransducers(this->m_Elements, this->m_LocalPositions, m_NumElemHor, m_NumElemVer,
                                 m_ElemHorSpacing, m_ElemVerSpacing, this->m_Position, this->m_Depression,
                                 this->m_Bearing, this->m_Roll, this->m_Pitch, this->m_Yaw, this->m_Role))
    {
        return false;
    }
    // Every element takes the current mounting angles, so changed angles reach the elements at a new Init.
    this->m_ElemBearings.assign(m_NumElem, this->m_Bearing);
    this->m_ElemDepressions.assign(m_NumElem, this->m_Depression);
    return true;
}

template <typename RoleArray>
ArrayUser<RoleArray>::ArrayUser(TransducerList elements) : RoleArray(std::move(elements))
{
}

template <typename RoleArray> bool ArrayUser<RoleArray>::SetElemHorSpacing(double spacing)
{
    return SetSpacing(spacing, m_ElemHorSpacing, this->m_Role);
}

template <typename RoleArray> bool ArrayUser<RoleArray>::Init()
{
    const std::size_t n = this->m_Elements.size();
    if (n == 0)
    {
        LogErrorFmt("{} array - no elements", this->m_Role);
        return false;
    }
    this->m_LocalPositions.resize(n);
    this->m_ElemBearings.resize(n);
    this->m_ElemDepressions.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        Transducer& e = *this->m_Elements[i];
        // The element's present position is taken as its offset within the array. Init therefore
        // belongs before the first Update, which gives the elements world positions instead.
        this->m_LocalPositions[i] = e.Position();
        this->m_ElemBearings[i] = e.Bearing();
        this->m_ElemDepressions[i] = e.Depression();
        if (!e.Init())
        {
            return false;
        }
        const Eigen::Vector3d& p = this->m_LocalPositions[i];
        LogEntryFmt("{} element #{} position: ({:.3f}, {:.3f}, {:.3f})m, {:.1f}° depression, {:.1f}° bearing",
                    this->m_Role, i + 1, LogValue(p.x(), 3), LogValue(p.y(), 3), LogValue(p.z(), 3),
                    LogValue(this->m_ElemDepressions[i].deg(), 1),
                    LogValue(this->m_ElemBearings[i].deg(), 1));
    }
    const auto first = this->First();
    LogEntryFmt("{} beamwidths: horizontal = {:.2f}°, vertical = {:.2f}°", this->m_Role,
                first->HorBeamWidth().deg(), first->VerBeamWidth().deg());
    return true;
}

// The member templates are defined in this source, so each pairing of kind and role that others
// link against needs its line here.
template class ArraySingle<ProjectorArray>;
template class ArraySingle<ReceiverArray>;
template class ArrayLinearKind<ProjectorArray>;
template class ArrayLinearKind<ReceiverArray>;
template class ArrayUser<ProjectorArray>;
template class ArrayUser<ReceiverArray>;

// ---- Linear layout ----

bool ModifyLinearTransducers(const TransducerList& elements, std::vector<Eigen::Vector3d>& localPositions,
                             std::uint64_t nH, std::uint64_t nV, double sH, double sV,
                             const Eigen::Vector3d& position, const VerAngle& depression,
                             const HorAngle& bearing, const Angle& roll, const Angle& pitch, const Angle& yaw,
                             const std::string& label)
{
    // nH is compared with the quotient before the product is formed, so nH * nV cannot wrap when
    // it is reached.
    if (elements.empty() || nH == 0 || nV == 0 || nH > elements.size() / nV || nH * nV != elements.size())
    {
        LogErrorFmt("Transducer array - number of elements incorrect: {} x {} != {}", nH, nV,
                    elements.size());
        return false;
    }
    const auto& first = elements.front();
    // Elements wider or higher than their spacing only cause a warning; the layout goes on.
    if (first->Width().m() > sH)
    {
        LogWarningFmt("Element spacing < element width");
    }
    if (first->Height().m() > sV)
    {
        LogWarningFmt("Element spacing < element height");
    }
    localPositions.resize(nH * nV);
    // Grid axes: the mounting orientation seen in world axes, the same rotation that turns the elements'
    // axes, so column 0 is the element normal and columns 1 and 2 span the face across it.
    const Eigen::Matrix3d P = math::RotationMatrixBodyToWorld(Angle(0.0), depression, bearing);
    // P orients the grid by the mounting angles, whereas R carries the finished offset into world
    // axes by the array's attitude. Only P enters the stored local positions, because Update
    // applies the attitude itself.
    const Eigen::Matrix3d R = math::RotationMatrixBodyToWorld(roll, pitch, yaw);
    // Half-integer centres keep the grid symmetric about the array position: four columns 0.1 m
    // apart have centre 1.5 and lie at -0.15, -0.05, 0.05 and 0.15 m. A single row or column has
    // centre 0, so its spacing has no effect.
    const double hCentre = (static_cast<double>(nH) - 1.0) / 2.0;
    const double vCentre = (static_cast<double>(nV) - 1.0) / 2.0;
    for (std::uint64_t v = 0; v < nV; ++v)
    {
        for (std::uint64_t h = 0; h < nH; ++h)
        {
            // Elements run along a row before the next row starts: with nH = 4, row 1 and column 2
            // give element 6.
            const std::uint64_t j = v * nH + h;
            const Eigen::Vector3d L = (static_cast<double>(h) - hCentre) * sH * P.col(1) +
                                      (static_cast<double>(v) - vCentre) * sV * P.col(2);
            localPositions[j] = L;
            Transducer& e = *elements[j];
            // The angles and the position are set before the element's own Init. A refusal ends
            // the layout with the earlier elements already changed.
            if (!e.SetPosition(R * L + position) || !e.SetAngles(depression, bearing) || !e.Init())
            {
                return false;
            }
            LogEntryFmt("{} element #{} position: ({:.3f}, {:.3f}, {:.3f})m", label, j + 1,
                        LogValue(L.x(), 3), LogValue(L.y(), 3), LogValue(L.z(), 3));
        }
    }
    // Element 0 goes to the aft end of every array that looks to port, as image formation expects; the
    // grid formula puts it forward there.
    if (BearingToPort(bearing))
    {
        // The whole list is turned round, so rows are swapped as well as columns: in a 4 x 2 grid,
        // element 0 takes the place of element 7. The positions given to the elements above, and
        // those logged, still follow the grid order; Update places the elements from the reversed
        // list.
        std::reverse(localPositions.begin(), localPositions.end());
    }
    LogEntryFmt("{} beamwidths: horizontal = {:.2f}°, vertical = {:.2f}°", label, first->HorBeamWidth().deg(),
                first->VerBeamWidth().deg());
    return true;
}

// ---- Model text ----

bool DetermineTransducerArrayType(const std::string& model, const std::string& label, eArrayType& arrayType,
                                  eTransducerType& elementType)
{
    const std::vector<std::string> words = SplitString(model);
    if (words.size() < 2)
    {
        // Both outputs keep the caller's values on this return, whereas an unknown word sets both
        // to invalid.
        LogErrorFmt("Invalid {} string of {}", label, model);
        return false;
    }
    const std::string& kind = words.front();
    if (CaseInsStringCompare(kind, "Linear"))
    {
        arrayType = eArrayLinear;
    }
    else if (CaseInsStringCompare(kind, "Single"))
    {
        arrayType = eArraySingle;
    }
    else if (CaseInsStringCompare(kind, "User"))
    {
        arrayType = eArrayUser;
    }
    else
    {
        arrayType = eArrayInvalid;
        elementType = eTransInvalid;
        LogErrorFmt("Invalid {} array type of {} specified", label, kind);
        return false;
    }
    // The element part is everything after the first word and one separator.
    const std::size_t start = model.find(kind) + kind.size() + 1;
    if (start >= model.size())
    {
        LogErrorFmt("Malformed {} string: {}", label, model);
        return false;
    }
    // For "Linear Rectangular" the start is 0 + 6 + 1 = 7, which leaves "Rectangular". Only one
    // separator is skipped, so a second blank would become part of the element text.
    const std::string element = model.substr(start);
    if (CaseInsStringCompare(element, "Rectangular"))
    {
        elementType = eTransRectangular;
    }
    else if (CaseInsStringCompare(element, "Omnidirectional") || CaseInsStringCompare(element, "Omni"))
    {
        elementType = eTransOmni;
    }
    else if (CaseInsStringCompare(element, "User"))
    {
        elementType = eTransUser;
    }
    else
    {
        // The array type was already recognised; it is withdrawn so that the caller does not get
        // half a result.
        arrayType = eArrayInvalid;
        elementType = eTransInvalid;
        LogErrorFmt("Invalid {} element type of {} specified", label, element);
        return false;
    }
    return true;
}

// Gives the wording that DetermineTransducerArrayType accepts, such as "Linear Omnidirectional";
// "Omni" is thus not reproduced. An invalid type contributes nothing, so two invalid types give an
// empty text.
std::string TransducerArrayToString(eArrayType arrayType, eTransducerType elementType)
{
    std::string text;
    switch (arrayType)
    {
    case eArraySingle:
        text = "Single ";
        break;
    case eArrayLinear:
        text = "Linear ";
        break;
    case eArrayUser:
        text = "User ";
        break;
    default:
        break;
    }
    switch (elementType)
    {
    case eTransOmni:
        text += "Omnidirectional";
        break;
    case eTransRectangular:
        text += "Rectangular";
        break;
    case eTransUser:
        text += "User";
        break;
    default:
        break;
    }
    return text;
}

} // namespace talv
