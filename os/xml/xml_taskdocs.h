// The ready-made task replies.
#pragma once

const char* GetSuccessDocument();
const char* GetFailDocument();
