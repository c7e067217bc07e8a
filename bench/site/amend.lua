-- wrk script: each request posts a new address for member 6 through the address form's post
-- (AmmendLocation), with an address line unique to the request, and counts the answers.
-- Environment: TB_COOKIE ("tb_session=..."), TB_TOKEN (the session's form token).
local threads = {}
local next_id = 0

function setup(thread)
  next_id = next_id + 1
  thread:set("id", next_id)
  table.insert(threads, thread)
end

function init(args)
  counter = 0
  stored = 0
  other = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
  wrk.headers["Cookie"] = os.getenv("TB_COOKIE")
  token = os.getenv("TB_TOKEN")
end

function request()
  counter = counter + 1
  local body = "_token=" .. token .. "&EntityType=INDIVIDUAL&SysRef=6&LocRef=0&Add1=Load+" .. id .. "-" .. counter ..
               "+Street&Town=Fellgate&County=Fellshire&Postcode=ZZ5+9ZZ&Cref=44&LocType=3"
  return wrk.format(nil, "/address/save", nil, body)
end

function response(status, headers, body)
  if status == 303 then stored = stored + 1 else other = other + 1 end
end

function done(summary, latency, requests)
  local total_stored, total_other = 0, 0
  for _, thread in ipairs(threads) do
    total_stored = total_stored + thread:get("stored")
    total_other = total_other + thread:get("other")
  end
  io.write(string.format("answered 303 (stored): %d, other answers: %d\n", total_stored, total_other))
end
