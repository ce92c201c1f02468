// The one set of values every command of a run shares: names, place, ranges, source depths,
// coordinates, recipient, the report figures drawn once at start-up and the fixed grid values.
#pragma once

#include <cstdint>
#include <string>

namespace ds {

class RandomDraw;

struct SurveyRecord {
    // The names are the form's own and stay, short and mixed as they are.

    // Names are crossed: the Customer Name entry goes into SurveyorName and the Surveyor Name
    // entry into CustomerName; the report prints each under the caption it was typed at, so
    // neither is a mistake to correct.
    std::string SurveyorName = "Mr.Vardeli "; // the typed Customer Name; trailing space kept
    std::string CustomerName = "Mr.Ostrand";  // the typed Surveyor Name
    std::string placeName = " Dedaz";         // Location Name as typed; leading space kept
    std::int64_t maY = 0;                     // Depth Range in metres
    std::int64_t maX = 0;                     // Sensor Range in metres
    double source1 = 0.0;                     // the three source depths, in metres, unrounded
    double source2 = 0.0;
    double source3 = 0.0;  // drawn twice per scan: the second draw is the one used and printed
    double TotalBHD = 0.0; // the first draw of source3 plus 20, so not the printed Source 3 + 20
    double lat = 12.918249;
    double lon = 80.194524;
    std::string lat_str; // lat and lon as the report prints them ("13.0" for a typed 13)
    std::string lon_str;
    std::string toaddr; // Send Report's recipient: the Email id as the last scan took it

    // Drawn once at start-up, the same in every report of one run. "Permiability" is the
    // report's own spelling.
    std::int64_t RockStrength = 0;
    std::int64_t WaterQuantum = 0;
    std::int64_t WaterQuality = 0;
    std::int64_t Salinity = 0;
    std::int64_t Permiability = 0;

    // Fixed for the whole run.
    std::int64_t miX = 1;       // first surface position
    std::int64_t miY = 1;       // first depth
    std::int64_t divi = 10;     // grid steps per axis, and the half-width of each source band
    std::int64_t miRand = 200;  // top of the low value bands, bottom of the high one
    std::int64_t maRand = 1000; // top of the high value band
    std::string surface = "Level Ground";
    std::string scale = "m";             // the unit word in the figures' axis texts
    int ncolours = 12;                   // contour levels
    std::string colourscheme = "jet";    // depth profile and 3-D view
    std::string lcolourscheme = "prism"; // latitude-longitude profile
};

// The texts of the eight form entries, exactly as typed.
struct FormEntries {
    std::string name_field;       // Customer Name, taken into SurveyorName
    std::string course_field;     // Surveyor Name, taken into CustomerName
    std::string sem_field;        // Depth Range
    std::string maX_field;        // Sensor Range
    std::string form_no_field;    // Latitude
    std::string contact_no_field; // Longitude
    std::string email_id_field;   // Email id
    std::string address_field;    // Location Name
};

// Start values, fixed values, toaddr from the mailRecipient setting, and the five start-up draws
// in their order.
SurveyRecord initialSurveyRecord(RandomDraw& random, const std::string& mailRecipient);

// Takes the filled entries into the record, in the order the fields are listed there. Throws
// CommandFailure naming the entry when a number entry holds no number of its kind; the fields of
// the earlier steps then already hold their new values.
void InputFromUnit(SurveyRecord& record, const FormEntries& entries, RandomDraw& random);

// A range entry read as a whole number, or CommandFailure naming the entry (also when empty).
std::int64_t readWholeEntry(const std::string& text, const char* caption);
// A coordinate entry read as a decimal number, or CommandFailure naming the entry.
double readDecimalEntry(const std::string& text, const char* caption);

} // namespace ds
