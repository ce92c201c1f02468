// The one set of values every command of a run shares: names, place, ranges, source depths,
// coordinates, recipient, the report figures drawn once at start-up and the fixed grid values.
#pragma once

#include <cstdint>
#include <string>

namespace ds {

class RandomDraw;

struct SurveyRecord {
    // Names are crossed: the Customer Name entry goes into SurveyorName and the Surveyor Name
    // entry into CustomerName; the report prints each under the caption it was typed at.
    std::string SurveyorName = "Mr.Vardeli ";
    std::string CustomerName = "Mr.Ostrand";
    std::string placeName = " Dedaz";
    std::int64_t maY = 0;
    std::int64_t maX = 0;
    double source1 = 0.0;
    double source2 = 0.0;
    double source3 = 0.0;
    double TotalBHD = 0.0;
    double lat = 12.918249;
    double lon = 80.194524;
    std::string lat_str;
    std::string lon_str;
    std::string toaddr;

    // Drawn once at start-up.
    std::int64_t RockStrength = 0;
    std::int64_t WaterQuantum = 0;
    std::int64_t WaterQuality = 0;
    std::int64_t Salinity = 0;
    std::int64_t Permiability = 0;

    // Fixed for the whole run.
    std::int64_t miX = 1;
    std::int64_t miY = 1;
    std::int64_t divi = 10;
    std::int64_t miRand = 200;
    std::int64_t maRand = 1000;
    std::string surface = "Level Ground";
    std::string scale = "m";
    int ncolours = 12;
    std::string colourscheme = "jet";
    std::string lcolourscheme = "prism";
};

// The texts of the eight form entries, exactly as typed.
struct FormEntries {
    std::string name_field;       // Customer Name
    std::string course_field;     // Surveyor Name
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
