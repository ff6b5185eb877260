// Which node model gets which features class.
#include "vexa/core/Error.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeFeaturesAcceleration.h"
#include "vexa/wireless/NodeFeaturesAnalog.h"
#include "vexa/wireless/NodeFeaturesStrain.h"
#include "vexa/wireless/NodeFeaturesStructuralHealth.h"
#include "vexa/wireless/NodeFeaturesTemperature.h"

#include <functional>
#include <string>
#include <vector>

namespace vexa
{

namespace
{

using namespace WirelessModels;

using Factory = std::function<std::unique_ptr<NodeFeatures>(const NodeInfo&)>;

// Turns a features class into a factory. The class must derive from NodeFeatures and be
// constructible from a NodeInfo alone, or the row that uses it does not compile.
template <typename Features> Factory make()
{
    // The lambda captures nothing, and its unique_ptr is converted to one for the base class. The
    // object is later deleted through that base pointer, which relies on a virtual destructor.
    return [](const NodeInfo& info) { return std::make_unique<Features>(info); };
}

// One row of the table: the models that share a features class and the function that creates it.
// Rows are copied out of the initializer list into the vector, so both members have to be
// copyable.
struct FeatureClass
{
    // A model should appear in one row only, because the search stops at its first match and a
    // second entry would never be used.
    std::vector<NodeModel> models;
    Factory factory;
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. As a local static it does not depend on the order in which source files initialise their
// globals.
const std::vector<FeatureClass>& featureClasses()
{
    // A new model is supported once it is added to a row here. The order of the rows matters only
    // if a model is listed twice.
    static const std::vector<FeatureClass> classes{
        {{pelto_2g, pelto_10g, pelto_rgd_10g}, make<NodeFeatures_pelto>()},
        {{peltoII_cust_in, peltoII_2g_in, peltoII_10g_in}, make<NodeFeatures_pelto2Internal>()},
        {{peltoII_cust_ex, peltoII_2g_ex, peltoII_10g_ex}, make<NodeFeatures_pelto2External>()},
        {{pelto_200_8g, pelto_200_40g, pelto_200_8g_oem, pelto_200_40g_oem, pelto_200_8g_oem_mmcx,
          pelto_200_40g_oem_mmcx, pelto_200_8g_oem_u_fl, pelto_200_40g_oem_u_fl, pelto_200_40g_s, pelto_200_p},
         make<NodeFeatures_pelto200>()},
        {{pelto_200_r}, make<NodeFeatures_pelto200r>()},
        {{corvane}, make<NodeFeatures_corvane>()},
        {{wirelessImpactSensor}, make<NodeFeatures_wirelessImpactSensor>()},
        {{wexo}, make<NodeFeatures_wexo>()},

        {{hulvar_mini}, make<NodeFeatures_hulvarMini>()},
        {{hulvar_pro}, make<NodeFeatures_hulvarPro>()},
        {{fennow}, make<NodeFeatures_fennow>()},
        {{fennow200}, make<NodeFeatures_fennow200>()},
        {{ombrix_1ch}, make<NodeFeatures_ombrix1ch>()},
        {{ombrix_3ch}, make<NodeFeatures_ombrix3ch>()},
        {{ombrix_6ch, ombrix_6ch_ip67, ombrix_6ch_ip67_rht}, make<NodeFeatures_ombrix6ch>()},
        {{ombrix200}, make<NodeFeatures_ombrix200>()},
        {{ombrix200_oem, ombrix200_oem_ufl}, make<NodeFeatures_ombrix200oem>()},
        {{ruskel}, make<NodeFeatures_ruskel>()},

        {{kestro}, make<NodeFeatures_kestro>()},
        {{kestro_oem}, make<NodeFeatures_kestrooem>()},
        {{kestro_oem_S}, make<NodeFeatures_kestrooemNoXR>()},
        {{kestro_micro}, make<NodeFeatures_kestroMicro>()},
        {{kestro_herm, kestro_herm_2600, kestro_herm_2700, kestro_herm_2800, kestro_herm_2900},
         make<NodeFeatures_kestrooemHermetic>()},
        {{kestro_rgd}, make<NodeFeatures_kestrorgd>()},
        {{kestro200, kestro200_hbridge_1K, kestro200_hbridge_120, kestro200_hbridge_350, kestro200_qbridge_1K,
          kestro200_qbridge_120, kestro200_qbridge_350},
         make<NodeFeatures_kestro200>()},
        {{kestro200_oem, kestro200_oem_ufl, kestro200_oem_hbridge_1K, kestro200_oem_hbridge_1K_ufl,
          kestro200_oem_hbridge_120, kestro200_oem_hbridge_120_ufl, kestro200_oem_hbridge_350,
          kestro200_oem_hbridge_350_ufl, kestro200_oem_qbridge_1K, kestro200_oem_qbridge_1K_ufl,
          kestro200_oem_qbridge_120, kestro200_oem_qbridge_120_ufl, kestro200_oem_qbridge_350,
          kestro200_oem_qbridge_350_ufl},
         make<NodeFeatures_kestro200oem>()},
        {{joskar200}, make<NodeFeatures_joskar200>()},

        {{nimbo}, make<NodeFeatures_nimbo>()},
        {{nimbo2_cust1_oldNumber, nimbo2_cust1}, make<NodeFeatures_nimbo2>()},
        {{nimbo200}, make<NodeFeatures_nimbo200>()},
        {{nimbo201}, make<NodeFeatures_nimbo201>()},
        {{nimbo201_fullbridge, nimbo201_hbridge_1K, nimbo201_hbridge_348, nimbo201_qbridge_1K, nimbo201_qbridge_348},
         make<NodeFeatures_nimbo201FullBridge>()},
        {{nimbo210_fullbridge, nimbo210_qbridge_3K}, make<NodeFeatures_nimbo210>()},

        {{darvo}, make<NodeFeatures_darvo>()},
        {{darvo_legacy}, make<NodeFeatures_darvo_legacy>()},
        {{darvo200, darvo200_qbridge_1K, darvo200_qbridge_120, darvo200_qbridge_350, darvo200_hbridge_1K,
          darvo200_hbridge_120, darvo200_hbridge_350},
         make<NodeFeatures_darvo200>()},
        {{yarvik}, make<NodeFeatures_yarvik>()},
        {{yarvik200}, make<NodeFeatures_yarvik200>()},
        {{yarvik200_3ch},
         [](const NodeInfo& info) { return std::make_unique<NodeFeatures_yarvik200_3ch>(info, false); }},
        {{yarvik200_3ch_s}, make<NodeFeatures_yarvik200_3ch_s>()},
    };
    return classes;
}

} // namespace

// Searches the rows in order and returns a new object that the caller owns. For yarvik200_3ch_s
// the match is the last row, which builds the s variant. The search is linear, but it runs once
// per created object.
std::unique_ptr<NodeFeatures> NodeFeatures::create(const NodeInfo& info)
{
    // Read once before the loops, so each candidate is compared with the same value.
    const NodeModel model = info.model();
    for (const FeatureClass& featureClass : featureClasses())
        for (NodeModel candidate : featureClass.models)
            if (candidate == model)
                return featureClass.factory(info);
    // Reached when no row lists the model. The caller gets an exception and never a null pointer,
    // and the message carries the model as a number because an unlisted value has no name to
    // print.
    throw Error_NotSupported("The Node model (" + std::to_string(static_cast<uint32_t>(model)) +
                             ") is not supported by VEXA.");
}

} // namespace vexa
